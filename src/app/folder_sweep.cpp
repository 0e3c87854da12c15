#include "app/folder_sweep.h"

#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "platform/core/file_descriptor.h"

namespace qf {
namespace {

// Deeper folders than this are kept whole rather than walked.
constexpr int maximumDepth = 64;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryPtr = std::unique_ptr<DIR, DirectoryCloser>;

bool sweepInside(int folder, dev_t device, const SweepChoice& picked, int depth, const char* kept = nullptr);

// Deletes the item called name inside folder if it is picked (a folder only
// once everything inside it went); true when it went.
bool sweepEntry(int folder, dev_t device, const std::string& name, const SweepChoice& picked, int depth) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
    // The item's own status, read before anything inside it changes it.
    const bool goes = picked(info);
    if (!S_ISDIR(info.st_mode)) return goes && ::unlinkat(folder, name.c_str(), 0) == 0;
    bool inside = false;
    if (info.st_dev == device && depth < maximumDepth) {
        const FileDescriptor child(
            ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (child.valid()) inside = sweepInside(child.get(), device, picked, depth + 1);
    }
    return goes && inside && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0;
}

// Deletes the picked items inside folder but the one named kept (if any);
// true when everything else in it went.
bool sweepInside(int folder, dev_t device, const SweepChoice& picked, int depth, const char* kept) {
    bool emptied = true;
    for (const std::string& name : folderEntries(folder)) {
        if (kept && name == kept) continue;
        if (!sweepEntry(folder, device, name, picked, depth)) emptied = false;
    }
    return emptied;
}

}  // namespace

std::vector<std::string> folderEntries(int folder) {
    std::vector<std::string> names;
    // The stream takes over a descriptor of its own.
    FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) return names;
    const DirectoryPtr directory(::fdopendir(copy.get()));
    if (!directory) return names;
    (void)copy.release();
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

void sweepFolder(const std::filesystem::path& folder, const SweepChoice& picked, const char* kept) {
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (opened.valid()) sweepOpenFolder(opened.get(), picked, kept);
}

bool sweepOpenFolder(int folder, const SweepChoice& picked, const char* kept) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && sweepInside(folder, info.st_dev, picked, 0, kept);
}

bool sweepItem(int folder, const std::string& name, const SweepChoice& picked) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && sweepEntry(folder, info.st_dev, name, picked, 0);
}

std::chrono::system_clock::time_point modificationDate(const struct stat& item) {
    using TimePoint = std::chrono::system_clock::time_point;
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::seconds(item.st_mtim.tv_sec) + std::chrono::nanoseconds(item.st_mtim.tv_nsec)));
}

}  // namespace qf
