#include "platform/core/instance_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_descriptor.h"
#include "platform/core/locations.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

// How many folders an instance makes when another launch's clean-up took
// each one it made for an ended instance's before it could lock it.
constexpr int folderAttempts = 8;

// The random part of a folder's name that mkdtemp fills in.
constexpr std::string_view uniqueSuffix = "XXXXXX";

// A folder of this process's, with its lock file open and locked, and the
// name of the application's temporary folder it was made for.
struct HeldFolder {
    HeldFolder(std::filesystem::path folder, int lockFile) : path(std::move(folder)), lock(lockFile) {}
    std::filesystem::path path;
    FileDescriptor lock;
    std::filesystem::path madeFor;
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

// A new folder named prefix followed by a unique suffix (mode 0700) with its
// lock file made and locked; null when none can be made.
std::unique_ptr<HeldFolder> makeHeldFolder(const std::string& prefix) {
    for (int attempt = 0; attempt < folderAttempts; ++attempt) {
        std::string name = prefix + std::string(uniqueSuffix);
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

// A new folder for this process: in the application's temporary folder
// called name, or, when that is the fallback's name and cannot be used
// (another user's, or a link), beside it.
std::unique_ptr<HeldFolder> makeInstanceFolder(const std::filesystem::path& name) {
    std::unique_ptr<HeldFolder> held;
    if (const std::optional<std::filesystem::path> temporary = applicationTemporaryDirectory()) {
        held = makeHeldFolder((*temporary / "instance-").string());
    } else if (name == fallbackTemporaryDirectoryName()) {
        held = makeHeldFolder(name.string() + "-");
        if (held) {
            systemLog("The temporary folder " + name.string() +
                      " is not a private folder of this user's: it is left alone, and this instance's "
                      "temporary files go to " +
                      held->path.string());
        }
    }
    if (held) held->madeFor = name;
    return held;
}

}  // namespace

std::optional<std::filesystem::path> instanceTemporaryDirectory() {
    const std::optional<std::filesystem::path> name = applicationTemporaryDirectoryName();
    if (!name) return std::nullopt;
    static std::mutex mutex;
    // Kept, and its lock held, until the process ends.
    static std::unique_ptr<HeldFolder> held;
    const std::lock_guard lock(mutex);
    if (!held || held->madeFor != *name || !stillHeld(*held)) {
        held = makeInstanceFolder(*name);
    }
    if (!held) return std::nullopt;
    return held->path;
}

bool isBesideFallbackFolderName(std::string_view name, const std::filesystem::path& fallback) {
    const std::string prefix = fallback.filename().string() + "-";
    if (name.size() != prefix.size() + uniqueSuffix.size() || !name.starts_with(prefix)) return false;
    name.remove_prefix(prefix.size());
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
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
