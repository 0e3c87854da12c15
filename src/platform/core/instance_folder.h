#pragma once

// Each running instance's own folder inside the application's temporary
// folder (applicationTemporaryDirectory), which all the user's instances
// share: two logins of one user, each with its own session bus and so its own
// instance, share one $XDG_RUNTIME_DIR.
//
// An instance keeps its temporary files (its exports, the movies a video
// editor renders for it) only in its own folder, "instance-XXXXXX" (mode
// 0700), and holds an exclusive lock (flock) on the folder's lock file
// ".lock" (mode 0600) for as long as it runs: the descriptor, close-on-exec,
// stays open until the process ends, and the lock ends with the process
// however it ends. A launch's clean-up removes an instance's folder only while
// it holds that folder's lock itself, so never one that a live process holds;
// the folder's lock file goes last, after everything else in it.
//
// Without a runtime folder, the application's temporary folder is a name in
// the temporary folder that every user shares (fallbackTemporaryDirectoryName),
// and another user may have taken it first (a folder of theirs, or a link),
// which is never used. The instance then makes its folder beside that name
// instead, "<that name>-XXXXXX" (mkdtemp: mode 0700, this user's), held the
// same way; a later launch's clean-up removes such a folder once its instance
// has ended (app/temporary_cleanup.h).

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace qf {

// The name of an instance folder's lock file.
inline constexpr const char* instanceLockFileName = ".lock";

// This process's folder in the application's temporary folder (or beside its
// fallback's name, taken by another user), made and locked on first use and
// the same for the process's life; made anew (a new name) when the one held
// has gone or the temporary folder's name has changed (XDG_RUNTIME_DIR or
// TMPDIR changed). nullopt when there is no temporary folder or no folder of
// its own can be made. Any thread.
std::optional<std::filesystem::path> instanceTemporaryDirectory();

// Whether name, an entry of the folder that holds the fallback temporary
// folder `fallback`, is a name an instance gives the folder it makes beside
// it: the fallback's name, "-" and six letters or digits.
bool isBesideFallbackFolderName(std::string_view name, const std::filesystem::path& fallback);

// What a folder in the application's temporary folder is to a clean-up.
enum class InstanceFolderState {
    notInstance,  // it holds no lock file: no instance's folder (an older version's, say)
    live,         // a live process holds its lock, or its lock cannot be looked at or taken
    ended,        // the instance that held it has ended: whileLocked has run
};

// Looks at the lock file of the folder open as `folder` and, when no process
// holds the lock, takes it and runs whileLocked (which removes the folder,
// its lock file last) before letting it go: an instance that made the folder
// but had not locked it yet sees its lock file gone and makes another.
InstanceFolderState lockEndedInstanceFolder(int folder, const std::function<void()>& whileLocked);

}  // namespace qf
