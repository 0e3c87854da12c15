#pragma once

// Deleting what a launch's clean-up picks inside a folder of the
// application's own, at every depth below it, without ever leaving it.
//
// Each item is judged by its own status (lstat(2): a link's, never its
// target's), read before anything inside it changes. A file or link that is
// picked is deleted (a link goes as itself: what it points at is never
// touched); a folder is deleted only when it is picked itself and everything
// inside it was picked and has gone. Links are never followed, the walk never
// leaves the folder's file system, folders nested deeper than 64 levels are
// kept whole, and an item whose status cannot be read stays (with the folders
// around it). A link or anything but a folder in the swept folder's own place
// is left alone. Errors are ignored item by item.

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace qf {

// Whether an item goes, from its status.
using SweepChoice = std::function<bool(const struct stat& item)>;

// Sweeps inside folder; the item named kept (if any) at its top stays.
void sweepFolder(const std::filesystem::path& folder, const SweepChoice& picked, const char* kept = nullptr);

// The same inside the folder open as `folder` (the caller keeps it open): true
// when everything in it but kept went.
bool sweepOpenFolder(int folder, const SweepChoice& picked, const char* kept = nullptr);

// Sweeps the one item called name in the folder open as `folder`, as
// sweepOpenFolder sweeps each: true when it went.
bool sweepItem(int folder, const std::string& name, const SweepChoice& picked);

// The names in an open folder (without "." and ".."); the caller keeps folder.
std::vector<std::string> folderEntries(int folder);

// An item's content-modification date.
std::chrono::system_clock::time_point modificationDate(const struct stat& item);

}  // namespace qf
