// The persistent domain's file, which the instances of two sessions of the
// user share: each change reads it again and writes it under its lock, and a
// refresh takes in what another process wrote.

#include "platform/core/user_defaults.h"

#include <cerrno>

#include <sys/stat.h>

#include "platform/core/atomic_file.h"
#include "platform/core/property_list.h"
#include "platform/core/regular_file.h"
#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"

namespace qf {

void UserDefaults::update(const std::string& key, const Edit& edit) {
    ChangesElsewhere elsewhere;
    bool changed = false;
    {
        std::lock_guard file(fileMutex_);
        const auto target = storedFile();
        std::optional<SharedFileLock> lock;
        bool writable = target.has_value();
        if (target) {
            auto read = lockAndReadAgain(*target, lock);
            writable = read.has_value();
            if (read) elsewhere = std::move(*read);
        }
        {
            std::lock_guard values(mutex_);
            const auto stored = persistent_.find(key);
            std::optional<PropertyValue> value =
                edit(stored == persistent_.end() ? nullptr : &stored->second);
            if (value && !isWritableDictionaryEntry(key, *value)) {
                logRefused(key);
            } else {
                if (value) {
                    persistent_.insert_or_assign(key, std::move(*value));
                } else {
                    persistent_.erase(key);
                }
                memoryOnly_.erase(key);
                unsaved_.insert(key);
                changed = true;
            }
        }
        if (changed && writable) saveTo(*target);
    }
    // On the writing thread, with no lock held.
    if (changed || !elsewhere.empty()) postChange(elsewhere);
}

void UserDefaults::refresh() {
    ChangesElsewhere elsewhere;
    {
        std::lock_guard file(fileMutex_);
        const auto target = storedFile();
        if (!target) return;
        const auto stamp = stampOf(*target);
        if (stamp && readStamp_ && *stamp == *readStamp_) return;  // nothing new
        auto read = readAgain(*target, false);
        if (read) elsewhere = std::move(*read);
    }
    if (!elsewhere.empty()) postChange(elsewhere);
}

bool UserDefaults::synchronize() {
    ChangesElsewhere elsewhere;
    bool saved = false;
    {
        std::lock_guard file(fileMutex_);
        const auto target = storedFile();
        if (!target) return file_.empty();
        {
            std::lock_guard values(mutex_);
            if (unsaved_.empty()) return true;
        }
        std::optional<SharedFileLock> lock;
        auto read = lockAndReadAgain(*target, lock);
        if (!read) return false;
        elsewhere = std::move(*read);
        saveTo(*target);
        std::lock_guard values(mutex_);
        saved = unsaved_.empty();
    }
    if (!elsewhere.empty()) postChange(elsewhere);
    return saved;
}

std::optional<UserDefaults::Stamp> UserDefaults::stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return errno == ENOENT ? std::optional<Stamp>(Stamp{}) : std::nullopt;
    }
    constexpr std::int64_t nanoseconds = 1'000'000'000;
    return Stamp{true,
                 static_cast<std::uint64_t>(info.st_dev),
                 static_cast<std::uint64_t>(info.st_ino),
                 static_cast<std::int64_t>(info.st_size),
                 info.st_mtim.tv_sec * nanoseconds + info.st_mtim.tv_nsec,
                 info.st_ctim.tv_sec * nanoseconds + info.st_ctim.tv_nsec};
}

std::optional<std::filesystem::path> UserDefaults::storedFile() const {
    {
        std::lock_guard lock(mutex_);
        if (file_.empty() || !writable_) return std::nullopt;
    }
    return linkTarget(file_);
}

std::optional<UserDefaults::ChangesElsewhere> UserDefaults::lockAndReadAgain(
    const std::filesystem::path& target, std::optional<SharedFileLock>& lock) {
    // The lock file goes beside the file: without its folder there is nothing
    // to lock yet, and the write makes the folder.
    if (!createPrivateDirectories(target.parent_path(), 0700)) lock.emplace(target);
    return readAgain(target, true);
}

std::optional<UserDefaults::ChangesElsewhere> UserDefaults::readAgain(const std::filesystem::path& target,
                                                                      bool forWriting) {
    const auto before = stampOf(target);
    PropertyValue::Dictionary disk;
    if (before && before->exists) {
        std::error_code error;
        const auto value = readPropertyList(target, error);
        if (value && value->dictionary()) {
            disk = *value->dictionary();
        } else {
            if (value) {
                error = FileReadError::damaged;  // a property list, but not a dictionary
            }
            // Gone meanwhile, it holds nothing: what it held was removed.
            if (const ReadFailure failure = readFailureOf(error); failure != ReadFailure::missing) {
                readStamp_ = before;
                if (failure == ReadFailure::inaccessible) {
                    // Perhaps whole (no permission, say): it stays, and nothing replaces it.
                    systemLog("User defaults file " + target.string() + " cannot be read again (" +
                              error.message() + "); it is left as it is, and changes are not saved to it");
                    return std::nullopt;
                }
                if (!forWriting) {
                    systemLog("User defaults file " + target.string() + " could not be read again (" +
                              error.message() + "); this instance's settings stay as they are");
                    return ChangesElsewhere{};
                }
                // Damaged, or no regular file: set aside as at start, and
                // this instance's settings are written anew.
                if (!setAsideUnusable(error.message())) return std::nullopt;
                readStamp_.reset();
                return ChangesElsewhere{};
            }
        }
    } else if (!before) {
        readStamp_.reset();
        return ChangesElsewhere{};  // cannot be looked at: nothing to take in
    }
    // A file replaced while it was read is read again the next time.
    const auto after = stampOf(target);
    readStamp_ = before == after ? before : std::nullopt;
    std::lock_guard values(mutex_);
    return takeInLocked(disk);
}

UserDefaults::ChangesElsewhere UserDefaults::takeInLocked(const PropertyValue::Dictionary& disk) {
    PropertyValue::Dictionary next = disk;
    std::set<std::string> memoryOnly;
    for (const auto& [key, value] : disk) {
        if (unsaved_.contains(key) || isWritableDictionaryEntry(key, value)) continue;
        memoryOnly.insert(key);
        if (!memoryOnly_.contains(key)) logMemoryOnly(key, file_);
    }
    // A value no XML can hold is never written, so the file goes on without
    // it: it stays while the file holds nothing else under its key.
    for (const auto& key : memoryOnly_) {
        const auto held = persistent_.find(key);
        if (!disk.contains(key) && held != persistent_.end()) {
            next.insert_or_assign(key, held->second);
            memoryOnly.insert(key);
        }
    }
    for (const auto& key : unsaved_) {
        if (const auto held = persistent_.find(key); held != persistent_.end()) {
            next.insert_or_assign(key, held->second);
        } else {
            next.erase(key);
        }
    }
    ChangesElsewhere changes;
    auto compare = [&](const std::string& key) {
        const auto was = persistent_.find(key);
        const auto is = next.find(key);
        std::optional<PropertyValue> before;
        std::optional<PropertyValue> after;
        if (was != persistent_.end()) before = was->second;
        if (is != next.end()) after = is->second;
        if (before != after) changes.emplace(key, ChangeElsewhere{std::move(before), std::move(after)});
    };
    for (const auto& entry : persistent_) compare(entry.first);
    for (const auto& entry : next) {
        if (!persistent_.contains(entry.first)) compare(entry.first);
    }
    persistent_ = std::move(next);
    memoryOnly_ = std::move(memoryOnly);
    return changes;
}

void UserDefaults::saveTo(const std::filesystem::path& target) {
    PropertyValue::Dictionary saved;
    {
        std::lock_guard values(mutex_);
        saved = savedLocked();
    }
    std::error_code error = createPrivateDirectories(target.parent_path(), 0700);
    if (!error) {
        error = writePropertyList(target, PropertyValue(std::move(saved)), fileMode);
    }
    if (error) {
        systemLog("User defaults could not be saved to " + target.string() + ": " + error.message());
        readStamp_.reset();
        return;
    }
    // Under the file's lock no other instance has written since.
    readStamp_ = stampOf(target);
    std::lock_guard values(mutex_);
    unsaved_.clear();
}

PropertyValue::Dictionary UserDefaults::savedLocked() const {
    PropertyValue::Dictionary saved = persistent_;
    for (const auto& key : memoryOnly_) {
        saved.erase(key);
    }
    return saved;
}

void UserDefaults::postChange(const ChangesElsewhere& elsewhere) {
    std::map<std::string, std::any> userInfo;
    if (!elsewhere.empty()) userInfo.emplace(changesElsewhereKey, elsewhere);
    center_.post(didChangeNotification, this, std::move(userInfo));
}

}  // namespace qf
