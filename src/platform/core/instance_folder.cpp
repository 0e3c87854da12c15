#include "platform/core/instance_folder.h"

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_descriptor.h"
#include "platform/core/locations.h"

namespace qf {
namespace {

// How many folders an instance makes when another launch's clean-up took
// each one it made for an ended instance's before it could lock it.
constexpr int folderAttempts = 8;

// A folder of this process's, with its lock file open and locked.
struct HeldFolder {
    HeldFolder(std::filesystem::path folder, int lockFile) : path(std::move(folder)), lock(lockFile) {}
    std::filesystem::path path;
    FileDescriptor lock;
};

// Whether the locked file is still the folder's lock file: a clean-up that
// knows no locks (an older version's) may have removed the folder.
bool stillHeld(const HeldFolder& held) {
    struct stat locked {};
    struct stat named {};
    return ::fstat(held.lock.get(), &locked) == 0 && locked.st_nlink > 0 &&
           ::lstat((held.path / instanceLockFileName).c_str(), &named) == 0 &&
           named.st_dev == locked.st_dev && named.st_ino == locked.st_ino;
}

// A new folder in `temporary` (mode 0700) with its lock file made and locked;
// null when none can be made.
std::unique_ptr<HeldFolder> makeHeldFolder(const std::filesystem::path& temporary) {
    for (int attempt = 0; attempt < folderAttempts; ++attempt) {
        std::string name = (temporary / "instance-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) return nullptr;
        const FileDescriptor folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        auto held = std::make_unique<HeldFolder>(
            name, folder.valid() ? ::openat(folder.get(), instanceLockFileName,
                                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)
                                 : -1);
        if (!held->lock.valid()) {
            // Already removed by a clean-up, or left empty.
            ::rmdir(name.c_str());
            continue;
        }
        // A clean-up holding the lock removes the folder; one that held it
        // has removed the lock file (stillHeld). A file system without locks
        // leaves the folder unlocked, and no clean-up can take it either.
        if (::flock(held->lock.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) continue;
        if (stillHeld(*held)) return held;
    }
    return nullptr;
}

}  // namespace

std::optional<std::filesystem::path> instanceTemporaryDirectory() {
    const std::optional<std::filesystem::path> temporary = applicationTemporaryDirectory();
    if (!temporary) return std::nullopt;
    static std::mutex mutex;
    // Kept, and its lock held, until the process ends.
    static std::unique_ptr<HeldFolder> held;
    const std::lock_guard lock(mutex);
    if (!held || held->path.parent_path() != *temporary || !stillHeld(*held)) {
        held = makeHeldFolder(*temporary);
    }
    if (!held) return std::nullopt;
    return held->path;
}

InstanceFolderState lockEndedInstanceFolder(int folder, const std::function<void()>& whileLocked) {
    // Not blocking on anything but a regular file (a pipe there would hold the open up).
    const FileDescriptor lock(
        ::openat(folder, instanceLockFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!lock.valid()) {
        return errno == ENOENT || errno == ELOOP ? InstanceFolderState::notInstance
                                                 : InstanceFolderState::live;
    }
    struct stat info {};
    if (::fstat(lock.get(), &info) != 0) return InstanceFolderState::live;
    if (!S_ISREG(info.st_mode)) return InstanceFolderState::notInstance;
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return InstanceFolderState::live;
    whileLocked();
    return InstanceFolderState::ended;
}

}  // namespace qf
