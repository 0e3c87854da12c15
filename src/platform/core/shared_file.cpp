#include "platform/core/shared_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include "platform/core/system_log.h"

namespace qf {
namespace {

// As many links as the kernel follows in one path (MAXSYMLINKS).
constexpr int maximumLinks = 40;

constexpr mode_t lockFileMode = 0600;

// Opens and locks lockFile, waiting for the lock; the descriptor, or -1 with
// error set.
int lockedDescriptor(const std::filesystem::path& lockFile, std::error_code& error) {
    // Without waiting and without following a link: whatever stands at the
    // name, opening it cannot hold the writer, and only a regular file is used.
    FileDescriptor fd(
        ::open(lockFile.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, lockFileMode));
    struct stat info {};
    if (!fd.valid() || ::fstat(fd.get(), &info) != 0) {
        error = {errno, std::generic_category()};
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        error = std::make_error_code(std::errc::not_supported);
        return -1;
    }
    int locked = 0;
    while ((locked = ::flock(fd.get(), LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        error = {errno, std::generic_category()};
        return -1;
    }
    return fd.release();
}

}  // namespace

std::filesystem::path linkTarget(const std::filesystem::path& file) {
    std::filesystem::path target = file;
    for (int links = 0; links < maximumLinks; ++links) {
        std::error_code error;
        if (!std::filesystem::is_symlink(target, error)) {
            // Only a regular file, or nothing yet, is written where a link
            // leads; a device, a pipe or a folder there is never touched.
            struct stat info {};
            const bool usable = ::lstat(target.c_str(), &info) == 0 ? S_ISREG(info.st_mode) : errno == ENOENT;
            return usable ? target : file;
        }
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error) return file;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return file;  // a loop of links, or too long a chain
}

std::filesystem::path lockFileOf(const std::filesystem::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}

SharedFileLock::SharedFileLock(const std::filesystem::path& file)
    : fd_(lockedDescriptor(lockFileOf(file), error_)) {
    if (!fd_.valid()) {
        systemLog("The lock file " + lockFileOf(file).string() + " cannot be used (" + error_.message() +
                  "); " + file.string() + " is updated without it");
    }
}

}  // namespace qf
