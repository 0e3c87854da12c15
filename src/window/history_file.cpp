#include "window/history_file.h"

#include <string>
#include <vector>

#include <sys/stat.h>

#include "app/services.h"
#include "platform/core/atomic_file.h"
#include "platform/core/dispatch.h"
#include "platform/core/property_list.h"
#include "platform/core/regular_file.h"
#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"
#include "platform/core/utf8.h"

namespace qf {
namespace {

// A new history is private to its user.
constexpr unsigned newFileMode = 0600;

const std::shared_ptr<DispatchQueue>& historyQueue() {
    static const std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::serial("com.brindlewick.quillFrame.history");
    return queue;
}

}  // namespace

std::optional<std::filesystem::path> History::location() {
    const auto folder = Services::appSupportUrl();
    if (!folder) return std::nullopt;
    return *folder / fileName;
}

PropertyValue::Dictionary History::writableEntries(const PropertyValue::Dictionary& stored,
                                                   const std::filesystem::path& file) {
    PropertyValue::Dictionary entries;
    std::vector<const PropertyValue::Dictionary::value_type*> others;
    for (const auto& member : stored) {
        if (isWritableDictionaryEntry(member.first, member.second)) {
            entries.insert(member);
        } else {
            others.push_back(&member);
        }
    }
    for (const auto* member : others) {
        const std::string path = xmlText(member->first);
        if (isWritableDictionaryEntry(path, member->second)) {
            entries.try_emplace(path, member->second);
        } else {
            systemLog("History file " + file.string() + ": the entry for " + loggable(member->first) +
                      " cannot be saved again; it is left out");
        }
    }
    return entries;
}

namespace {

// Adds the entry to file, which is no link; the caller holds its lock.
std::error_code addEntryTo(const std::filesystem::path& file, const std::string& sourcePath,
                           const std::string& twitterUrl, PropertyValue::Date date) {
    PropertyValue::Dictionary history;
    unsigned mode = newFileMode;
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
        std::error_code readError;
        const auto stored = readPropertyList(file, readError);
        if (stored && stored->dictionary()) {
            history = History::writableEntries(*stored->dictionary(), file);
        } else if (!stored && readFailureOf(readError) == ReadFailure::inaccessible) {
            // Perhaps whole (no permission, say): it stays as it is.
            systemLog("History file " + file.string() + " cannot be read (" + readError.message() +
                      "); the entry for " + sourcePath + " is not written");
            return readError;
        } else {
            std::error_code error;
            const auto aside = moveAsideUnreadable(file, error);
            if (!aside) {
                systemLog("History file " + file.string() +
                          " could not be read or moved aside; the entry for " + sourcePath +
                          " is not written: " + error.message());
                return error;
            }
            systemLog("History file " + file.string() + " could not be read; moved to " + aside->string());
        }
    }
    // XML holds text only: a path that is not UTF-8 (a name in Latin-1, say)
    // is recorded as text, each byte that is no UTF-8 shown as U+FFFD.
    history[xmlText(sourcePath)] = PropertyValue::Dictionary{{"date", date}, {"twitterUrl", twitterUrl}};
    const std::error_code error = writePropertyList(file, PropertyValue(std::move(history)), mode);
    if (error) {
        systemLog("History file " + file.string() + " could not be written; the entry for " +
                  loggable(sourcePath) + " is not written: " + error.message());
    }
    return error;
}

}  // namespace

std::error_code History::addEntry(const std::filesystem::path& file, const std::string& sourcePath,
                                  const std::string& twitterUrl, PropertyValue::Date date) {
    // Another instance may add its entry at the same moment: the file is read
    // and replaced under its lock, where a link to it leads.
    const std::filesystem::path target = linkTarget(file);
    const SharedFileLock lock(target);
    return addEntryTo(target, sourcePath, twitterUrl, date);
}

void History::record(std::string sourcePath, std::string twitterUrl, PropertyValue::Date date) {
    historyQueue()->async([sourcePath = std::move(sourcePath), twitterUrl = std::move(twitterUrl), date] {
        // The history's queue.
        const auto file = location();
        if (!file) return;
        (void)addEntry(*file, sourcePath, twitterUrl, date);  // a failure is logged
    });
}

void History::waitForPendingWrites() {
    historyQueue()->sync([] {});
}

}  // namespace qf
