#include "app/migration.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "accounts/twitter.h"
#include "platform/core/notification_center.h"
#include "platform/core/property_list.h"
#include "platform/core/regular_file.h"
#include "platform/core/shared_file.h"
#include "platform/core/system_log.h"
#include "window/history_file.h"

namespace qf {
namespace {

namespace fs = std::filesystem;

constexpr const char* historyMoveFailed = "Error moving old history file";
constexpr std::string_view accountsKey = Twitter::accountsKey;
constexpr std::string_view lastAccountKey = "lastAccount";

// Whether the defaults hold nothing under key. An empty "lastAccount" names
// no account: a window without one stores it.
bool lacks(const UserDefaults& defaults, std::string_view key) {
    const auto stored = defaults.objectForKey(std::string(key));
    return !stored || (key == lastAccountKey && stored->string() && stored->string()->empty());
}

// Tells the windows and the preferences of the accounts now stored, with the
// one a window without an account takes: the last account, else the first.
void announceAccounts(const PropertyValue& stored, const UserDefaults& defaults) {
    const std::vector<TwitterAccountPtr> accounts = Twitter::accountsFrom(stored);
    if (accounts.empty()) return;
    const auto last = defaults.stringForKey(std::string(lastAccountKey));
    const auto named = std::find_if(accounts.begin(), accounts.end(), [&](const TwitterAccountPtr& account) {
        return last && account->screenName == *last;
    });
    NotificationCenter::defaultCenter().post(std::string(Twitter::accountsAddedNotification),
                                             named != accounts.end() ? *named : accounts.front());
}

// Takes what the defaults lack from an old settings dictionary.
void takeOldSettings(const PropertyValue& old, UserDefaults& defaults,
                     const std::function<void()>& imported) {
    const PropertyValue* accounts = old.find(std::string(accountsKey));
    const bool takesAccounts = accounts && accounts->array() && lacks(defaults, accountsKey);
    if (takesAccounts) defaults.set(std::string(accountsKey), *accounts);
    const PropertyValue* last = old.find(std::string(lastAccountKey));
    if (last && last->string() && lacks(defaults, lastAccountKey)) {
        defaults.set(std::string(lastAccountKey), *last);
    }
    defaults.synchronize();
    if (imported) imported();
    if (takesAccounts) announceAccounts(*accounts, defaults);
}

void importOldSettings(const fs::path& file, UserDefaults& defaults, const std::function<void()>& imported) {
    std::error_code error;
    const auto old = readPropertyList(file, error);
    if (old && old->dictionary()) {
        takeOldSettings(*old, defaults, imported);
    } else {
        if (old) error = FileReadError::damaged;  // a property list, but not a dictionary
        switch (readFailureOf(error)) {
        case ReadFailure::missing: return;  // gone meanwhile
        case ReadFailure::inaccessible:
            // Perhaps whole (no permission, say): a later launch may read it.
            systemLog("Old settings " + file.string() + " cannot be read (" + error.message() +
                      "); they stay where they are");
            return;
        case ReadFailure::unusable:
            systemLog("Old settings " + file.string() + " could not be read (" + error.message() +
                      "); they are removed");
            break;
        }
    }
    std::error_code ignored;
    fs::remove(file, ignored);
}

// Adds the old history's entries that the current one lacks; true when the
// current history holds them all afterwards. Another instance may add an
// entry meanwhile: the current history is read and replaced under its lock,
// where a link to it leads.
bool mergeHistory(const fs::path& old, const fs::path& file) {
    const fs::path current = linkTarget(file);
    const SharedFileLock lock(current);
    std::error_code error;
    const auto oldHistory = readPropertyList(old, error);
    const auto history = oldHistory ? readPropertyList(current, error) : std::nullopt;
    if (!oldHistory || !oldHistory->dictionary() || !history || !history->dictionary()) {
        systemLog("Old history " + old.string() + " could not be merged into " + current.string() + " (" +
                  (error ? error.message() : std::string("not a dictionary")) + ")");
        return false;
    }
    // Either may hold an entry an earlier version wrote under a path that is
    // not UTF-8, which XML cannot hold: it joins under the path as text.
    PropertyValue::Dictionary merged = History::writableEntries(*history->dictionary(), current);
    bool added = false;
    for (auto& [key, entry] : History::writableEntries(*oldHistory->dictionary(), old)) {
        added = merged.try_emplace(key, std::move(entry)).second || added;
    }
    if (!added) return true;
    struct stat info {};
    const unsigned mode = ::stat(current.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0644;
    return !writePropertyList(current, PropertyValue(std::move(merged)), mode);
}

// Moves old to target unless something is there already (then error is
// std::errc::file_exists); across file systems by a copy.
bool moveWithoutReplacing(const fs::path& old, const fs::path& target, std::error_code& error) {
    if (::renameat2(AT_FDCWD, old.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    error = {errno, std::generic_category()};
    if (error != std::errc::cross_device_link) return false;
    if (!fs::copy_file(old, target, fs::copy_options::none, error)) return false;
    fs::remove(old, error);
    return true;
}

void moveOldHistory(const fs::path& old, const fs::path& folder) {
    const fs::path target = folder / historyFileName;
    std::error_code error;
    // Only a regular file becomes the history (a pipe or a device would not
    // be read there either).
    if (fileKind(old) != FileKind::regular) {
        systemLog("Old history " + old.string() + " is not a regular file; it stays where it is");
        standardOutput(historyMoveFailed);
        return;
    }
    if (moveWithoutReplacing(old, target, error)) return;
    if (error == std::errc::file_exists && mergeHistory(old, target)) {
        fs::remove(old, error);
        return;
    }
    standardOutput(historyMoveFailed);
}

}  // namespace

void transferOldDefaultsAndHistory(const fs::path& container, UserDefaults& defaults,
                                   const std::function<std::optional<fs::path>()>& applicationSupport,
                                   const std::function<void()>& imported) {
    std::error_code ignored;
    const fs::path settings = container / oldSettingsPath;
    if (fs::exists(settings, ignored)) importOldSettings(settings, defaults, imported);

    const fs::path history = container / historyFileName;
    if (!fs::exists(history, ignored)) return;
    if (const auto folder = applicationSupport ? applicationSupport() : std::nullopt) {
        moveOldHistory(history, *folder);
    }
}

}  // namespace qf
