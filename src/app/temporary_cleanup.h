#pragma once

// The launch's clean-up of the application's temporary folder
// (applicationTemporaryDirectory): what ended runs left there goes, such as
// the movie of an export that a crash cut short, or one the video editor
// rendered for a window that was never to open it.
//
// All the user's instances share the folder, also those of other session
// buses (two logins share one $XDG_RUNTIME_DIR), and each keeps its files in
// a folder of its own that it holds locked while it runs
// (platform/core/instance_folder.h). An instance's folder goes, with
// everything in it, only when the clean-up can take its lock itself: the
// instance has ended. One that a live process holds stays whole. Anything
// else in the folder belongs to no instance that locks (an older version's,
// say, whose instance may still run): it goes only when it was last modified
// before `launch` and no process has it open (as /proc shows the open files
// of the user's processes). The walk is the container prune's
// (folder_sweep.h): links go as themselves and are never followed, so nothing
// outside the folder is touched. Only a folder named as the application's
// temporary folder is swept. Main thread, before any window opens.

#include <chrono>
#include <filesystem>

namespace qf {

void cleanTemporaryFolder(const std::filesystem::path& folder, std::chrono::system_clock::time_point launch);

// The folders instances made beside `fallback`, the application's temporary
// folder's name in the temporary folder that every user shares, because
// another user had taken that name (platform/core/instance_folder.h): each
// that is a folder of this user's, private (mode 0700) and no link is swept
// as an instance's folder in the application's temporary folder is (whole once
// its instance has ended; one that holds no lock file only when old and
// closed), and its name goes with it. Nothing else there is looked into,
// whoever's it is. Main thread, before any window opens.
void cleanFoldersBesideFallback(const std::filesystem::path& fallback,
                                std::chrono::system_clock::time_point launch);

}  // namespace qf
