#pragma once

// Files that other processes of the user update too: the settings and the
// history, which the instances of two sessions (two logins, each with its
// bus) share, and the desktop's list of recent documents.
//
// An update holds a SharedFileLock from reading the file again to renaming
// its new version into place, and applies only its own change to what it
// read, so that no update loses another's. The lock is an advisory lock
// (flock) on the lock file ".<name>.lock" beside the file, made (mode 0600)
// when missing and never removed, since another process may be waiting on it.
//
// A file kept elsewhere behind a symbolic link (in a dotfiles folder) is
// written where the link leads, so that the link stays: linkTarget() names
// that file, and its lock and its temporary files lie beside it there.

#include <filesystem>
#include <system_error>

#include "platform/core/file_descriptor.h"

namespace qf {

// The file a path names: the path itself, or, when it is a symbolic link, the
// file at the end of its links, when that is a regular file or nothing yet.
// A link that leads to anything else (a device, a pipe, a folder), a broken
// chain or a loop (more links than the kernel follows) names itself, so that
// what it leads to is never written, locked or moved.
std::filesystem::path linkTarget(const std::filesystem::path& file);

// The lock file of file: ".<name>.lock" in the same folder.
std::filesystem::path lockFileOf(const std::filesystem::path& file);

// Holds the lock of file (give it the link target) from construction to
// destruction, waiting for it while another process holds it. The descriptor
// is close-on-exec, so no child process keeps the lock. A lock that cannot be
// had (a folder that cannot be written, a lock file that is not a regular
// file or cannot be opened, a file system without locks) is logged, and the
// update goes ahead without it, as it would have alone: held() is false.
class SharedFileLock {
public:
    explicit SharedFileLock(const std::filesystem::path& file);
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;

    bool held() const { return fd_.valid(); }
    // Why the lock is not held.
    const std::error_code& error() const { return error_; }

private:
    std::error_code error_;  // set while fd_ is opened
    FileDescriptor fd_;
};

}  // namespace qf
