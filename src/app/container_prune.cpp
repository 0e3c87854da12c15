#include "app/container_prune.h"

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/migration.h"
#include "platform/core/file_descriptor.h"
#include "platform/core/locations.h"

namespace qf {
namespace {

using TimePoint = std::chrono::system_clock::time_point;

// Deeper folders than this are kept whole rather than walked.
constexpr int maximumDepth = 64;

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};
using DirectoryPtr = std::unique_ptr<DIR, DirectoryCloser>;

TimePoint modificationDate(const struct stat& info) {
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(
        std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// The names in an open folder (without "." and "..").
std::vector<std::string> entries(int folder) {
    std::vector<std::string> names;
    // The stream takes over a descriptor of its own; the caller keeps folder.
    FileDescriptor copy(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!copy.valid()) return names;
    DirectoryPtr directory(::fdopendir(copy.get()));
    if (!directory) return names;
    (void)copy.release();
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    return names;
}

// Deletes the old items inside folder but the one named kept (if any); true
// when everything in it went.
bool pruneInside(int folder, dev_t device, TimePoint cutoff, int depth, const char* kept = nullptr) {
    bool emptied = true;
    for (const std::string& name : entries(folder)) {
        if (kept && name == kept) {
            emptied = false;
            continue;
        }
        struct stat info {};
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            emptied = false;
            continue;
        }
        // The item's own date, read before anything inside it changes it.
        const bool old = modificationDate(info) < cutoff;
        if (S_ISDIR(info.st_mode)) {
            bool inside = false;
            if (info.st_dev == device && depth < maximumDepth) {
                const FileDescriptor child(
                    ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
                if (child.valid()) inside = pruneInside(child.get(), device, cutoff, depth + 1);
            }
            if (!(old && inside && ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0)) emptied = false;
        } else if (!(old && ::unlinkat(folder, name.c_str(), 0) == 0)) {
            emptied = false;
        }
    }
    return emptied;
}

}  // namespace

void pruneContainer(const std::filesystem::path& container, TimePoint cutoff) {
    if (container.filename() != applicationGroupIdentifier) return;
    const FileDescriptor folder(::open(container.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (folder.valid() && ::fstat(folder.get(), &info) == 0)
        pruneInside(folder.get(), info.st_dev, cutoff, 0, historyFileName);
}

}  // namespace qf
