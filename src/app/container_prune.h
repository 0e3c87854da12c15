#pragma once

// The launch's clean-up of the application-group container: what the
// application left there (converted movies, say) goes once it is old.
//
// An item is old when its content-modification date is earlier than the
// cut-off (a date equal to it is not). A file or link that is old is deleted;
// a folder is deleted only when it is old itself and everything inside it was
// old and has gone, so nothing newer than the cut-off is ever lost. Links are
// never followed, the walk never leaves the container's file system, and an
// item whose date cannot be read stays (with the folders around it). Only the
// dedicated container is pruned: a folder not named after the application
// group, or a link in its place, is left alone. The history file at the
// container's top stays whatever its age: it is there only when the launch's
// migration could not move it, and a later launch tries again. Errors are
// ignored item by item. Main thread.

#include <chrono>
#include <filesystem>

namespace qf {

// How old an item of the container may grow: three days.
inline constexpr std::chrono::seconds containerItemLifetime{259200};

void pruneContainer(const std::filesystem::path& container, std::chrono::system_clock::time_point cutoff);

}  // namespace qf
