#pragma once

// Moving an earlier version's files out of the application-group container,
// first thing at every launch. Main thread.
//
// Settings: "Library/Preferences/K7QWR2MPX4.com.brindlewick.quillFrame.plist"
// below the container. Its "accounts" (an array) and "lastAccount" (a string)
// go into the user defaults, each only when the defaults hold nothing under
// that key yet (an empty "lastAccount" counts as nothing: a window opened
// before the migration stores it), so an old file never overwrites current
// settings. Then imported() runs; when accounts came over,
// "accountsAddedNotification" is posted with the one a window without an
// account takes (the last account, else the first), so that windows already
// open show them. The old file is deleted, also when it is damaged or no
// regular file (a failed delete is ignored: the next launch finds nothing new
// in it); one that cannot be opened (no permission, say) stays for a later
// launch. Files are read as regular_file.h reads, never waiting on a pipe or
// a device, and what could not be read goes to the system log.
//
// History: "history.plist" at the top of the container moves to the
// application-support folder when it is a regular file. When a history is
// already there, the entries of the old file that it lacks (by key) are
// merged into it and the old file is deleted. When neither can be done,
// "Error moving old history file" goes to standard output and the old file
// stays where it is.

#include <filesystem>
#include <functional>
#include <optional>

#include "platform/core/user_defaults.h"

namespace qf {

inline constexpr const char* oldSettingsPath =
    "Library/Preferences/K7QWR2MPX4.com.brindlewick.quillFrame.plist";
inline constexpr const char* historyFileName = "history.plist";

// applicationSupport is asked only when there is an old history to move; it
// gives the application's folder, or nullopt when the platform names none.
void transferOldDefaultsAndHistory(
    const std::filesystem::path& container, UserDefaults& defaults,
    const std::function<std::optional<std::filesystem::path>()>& applicationSupport,
    const std::function<void()>& imported);

}  // namespace qf
