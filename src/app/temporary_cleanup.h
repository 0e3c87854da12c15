#pragma once

// The launch's clean-up of the application's temporary folder
// (Services::tempDirURL): what an earlier run left there goes, such as the
// movie of an export that a crash cut short, or one the video editor rendered
// for a window that was never to open it.
//
// One instance runs per session on the session bus, so an instance that owns
// the application's name there (soleInstance) finds nothing in the folder that
// a running window still uses: everything goes. A launch without that name
// may run beside other instances using the same folder: it deletes only items
// last modified before `launch` that no process has open (as /proc shows the
// open files of the user's processes). The walk is the container prune's
// (folder_sweep.h): links go as themselves and are never followed, so nothing
// outside the folder is touched. Only a folder named as the application's
// temporary folder is swept. Main thread, before any window opens.

#include <chrono>
#include <filesystem>

namespace qf {

void cleanTemporaryFolder(const std::filesystem::path& folder, bool soleInstance,
                          std::chrono::system_clock::time_point launch);

}  // namespace qf
