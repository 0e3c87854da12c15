#include "app/temporary_cleanup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/folder_sweep.h"
#include "platform/core/file_descriptor.h"
#include "platform/core/instance_folder.h"
#include "platform/core/locations.h"

namespace qf {
namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

bool isNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// The files the processes this user may look into have open: each process's
// descriptors in /proc/<pid>/fd, followed to what they name.
std::set<FileIdentity> openFiles() {
    std::set<FileIdentity> open;
    const FileDescriptor processes(::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!processes.valid()) return open;
    for (const std::string& process : folderEntries(processes.get())) {
        if (!isNumber(process.c_str())) continue;
        const FileDescriptor descriptors(
            ::openat(processes.get(), (process + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!descriptors.valid()) continue;  // gone meanwhile, or another user's
        for (const std::string& descriptor : folderEntries(descriptors.get())) {
            struct stat info {};
            if (::fstatat(descriptors.get(), descriptor.c_str(), &info, 0) == 0)
                open.emplace(info.st_dev, info.st_ino);
        }
    }
    return open;
}

// Removes the ended instance's folder called name in parent, open as folder:
// everything in it, then its lock file, then the folder. Where something
// stays, the lock file stays with it, and a later launch tries again.
void removeInstanceFolder(int parent, const std::string& name, int folder) {
    const SweepChoice everything = [](const struct stat&) { return true; };
    if (sweepOpenFolder(folder, everything, instanceLockFileName) &&
        ::unlinkat(folder, instanceLockFileName, 0) == 0) {
        ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
    }
}

// What no instance locks goes once it was last modified before the launch
// and no process has it open (the open files are looked up once, when
// something is old enough).
SweepChoice leftOverBefore(std::chrono::system_clock::time_point launch) {
    return
        [launch, open = std::make_shared<std::optional<std::set<FileIdentity>>>()](const struct stat& item) {
            if (modificationDate(item) >= launch) return false;
            if (!*open) *open = openFiles();
            return !(*open)->contains({item.st_dev, item.st_ino});
        };
}

// Sweeps the item called name in the folder open as parent, a folder open as
// inside (or not open: no folder): an instance's folder goes whole once its
// instance has ended, and a live one's stays whole; anything else goes item
// by item.
void sweepEntry(int parent, const std::string& name, FileDescriptor& inside, const SweepChoice& leftOver) {
    if (inside.valid()) {
        const auto removeInside = [&] { removeInstanceFolder(parent, name, inside.get()); };
        if (lockEndedInstanceFolder(inside.get(), removeInside) != InstanceFolderState::notInstance) return;
        // Held open, the folder would count as one a process has open.
        inside.close();
    }
    sweepItem(parent, name, leftOver);
}

}  // namespace

void cleanTemporaryFolder(const std::filesystem::path& folder, std::chrono::system_clock::time_point launch) {
    if (!folder.filename().string().starts_with(applicationFolderName)) return;
    const FileDescriptor opened(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!opened.valid()) return;
    const SweepChoice leftOver = leftOverBefore(launch);
    for (const std::string& name : folderEntries(opened.get())) {
        FileDescriptor inside(
            ::openat(opened.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        sweepEntry(opened.get(), name, inside, leftOver);
    }
}

void cleanFoldersBesideFallback(const std::filesystem::path& fallback,
                                std::chrono::system_clock::time_point launch) {
    if (!fallback.filename().string().starts_with(applicationFolderName)) return;
    const FileDescriptor shared(::open(fallback.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!shared.valid()) return;
    const SweepChoice leftOver = leftOverBefore(launch);
    for (const std::string& name : folderEntries(shared.get())) {
        if (!isBesideFallbackFolderName(name, fallback)) continue;
        // Opened without following a link and without waiting on anything
        // but a folder; only this user's private folder is swept.
        FileDescriptor inside(
            ::openat(shared.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info {};
        if (!inside.valid() || ::fstat(inside.get(), &info) != 0 || info.st_uid != ::geteuid() ||
            (info.st_mode & 07777) != 0700) {
            continue;
        }
        sweepEntry(shared.get(), name, inside, leftOver);
    }
}

}  // namespace qf
