#include "platform/core/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_descriptor.h"
#include "platform/core/regular_file.h"

namespace qf {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

std::error_code writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return lastError();
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

// How many times a write makes a new temporary file when the one it made was
// taken for a stale one before the writer could lock it.
constexpr int temporaryAttempts = 8;

bool isAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Whether entry is a temporary file of a write of the file called name:
// "." + name + "." + the six letters or digits mkostemp(3) put in.
bool isTemporaryOf(std::string_view entry, std::string_view name) {
    constexpr std::size_t randomLength = 6;
    if (entry.size() != name.size() + 2 + randomLength || entry.front() != '.' ||
        entry.substr(1, name.size()) != name || entry[name.size() + 1] != '.') {
        return false;
    }
    for (const char c : entry.substr(name.size() + 2)) {
        if (!isAlphanumeric(c)) {
            return false;
        }
    }
    return true;
}

// Removes the temporary files that earlier writes of file left behind when
// they were killed. A writer holds a lock on its temporary file until it has
// renamed it, so a temporary file whose lock can be taken has no writer any
// more. Anything that is not a regular file, or that changed while it was
// looked at, stays.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return;
    }
    for (const auto& entry : entries) {
        const std::filesystem::path& candidate = entry.path();
        if (!isTemporaryOf(candidate.filename().native(), name)) {
            continue;
        }
        const FileDescriptor fd(::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat opened {};
        if (!fd.valid() || ::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
            ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // The name must still be the file locked: a writer that finished
        // meanwhile renamed it away.
        struct stat named {};
        if (::lstat(candidate.c_str(), &named) == 0 && named.st_dev == opened.st_dev &&
            named.st_ino == opened.st_ino) {
            ::unlink(candidate.c_str());
        }
    }
}

// Makes a new temporary file in folder for a write of fileName and locks it
// for this writer (see removeStaleTemporaries). Returns its descriptor, which
// the caller owns, with its name in `name`; -1 with error set when it cannot.
int lockedTemporaryFile(const std::filesystem::path& folder, const std::string& fileName, std::string& name,
                        std::error_code& error) {
    for (int attempt = 0; attempt < temporaryAttempts; ++attempt) {
        name = (folder / ("." + fileName + ".XXXXXX")).string();
        FileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
        if (!fd.valid()) {
            error = lastError();
            return -1;
        }
        // A file system without locks leaves the file unlocked; no write can
        // then lock it either, so none takes it for a stale one.
        while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
        }
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) {
            error = lastError();
            fd.close();
            ::unlink(name.c_str());
            return -1;
        }
        if (info.st_nlink > 0) {
            return fd.release();
        }
        // Another write took it for a stale one and removed it before the lock.
    }
    error = std::make_error_code(std::errc::resource_unavailable_try_again);
    return -1;
}

std::error_code syncFolder(const std::filesystem::path& folder) {
    FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        return lastError();
    }
    if (::fsync(fd.get()) != 0) {
        return lastError();
    }
    return {};
}

}  // namespace

std::error_code createPrivateDirectories(const std::filesystem::path& folder, unsigned mode) {
    if (folder.empty()) {
        return {};  // the current folder (the parent of a bare file name)
    }
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        return S_ISDIR(info.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
    }
    if (errno != ENOENT) {
        return lastError();
    }
    const auto parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        if (auto error = createPrivateDirectories(parent, mode)) {
            return error;
        }
    }
    if (::mkdir(folder.c_str(), static_cast<mode_t>(mode)) != 0) {
        if (errno == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            return {};  // made meanwhile by someone else
        }
        return lastError();
    }
    ::chmod(folder.c_str(), static_cast<mode_t>(mode));
    return {};
}

std::optional<std::filesystem::path> renameWithoutReplacing(const std::filesystem::path& from,
                                                            const std::filesystem::path& to,
                                                            std::error_code& error) {
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        std::filesystem::path target = to;
        if (attempt > 1) {
            target += "-" + std::to_string(attempt);
        }
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            error.clear();
            return target;
        }
        if (errno != EEXIST) {
            error = lastError();
            return std::nullopt;
        }
    }
    error = std::make_error_code(std::errc::file_exists);
    return std::nullopt;
}

std::optional<std::filesystem::path> moveAsideUnreadable(const std::filesystem::path& file,
                                                         std::error_code& error) {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    ::gmtime_r(&now, &parts);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &parts);
    std::filesystem::path aside = file;
    aside += std::string(".corrupt-") + stamp;
    return renameWithoutReplacing(file, aside, error);
}

std::error_code writeFileAtomically(const std::filesystem::path& file, std::string_view bytes,
                                    unsigned mode) {
    // Only a regular file or a link is replaced (the link itself: what it
    // leads to is never touched); a pipe, a device, a socket or a folder at
    // the name stays as it is.
    struct stat existing {};
    if (::lstat(file.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISLNK(existing.st_mode)) {
        return FileReadError::notRegularFile;
    }
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    const std::string fileName = file.filename().string();
    removeStaleTemporaries(folder, fileName);
    std::string temporary;
    std::error_code made;
    FileDescriptor fd(lockedTemporaryFile(folder, fileName, temporary, made));
    if (!fd.valid()) {
        return made;
    }
    // Holds the lock (on the same open file) until the temporary file has its
    // final name, after fd itself is closed.
    const FileDescriptor lock(::fcntl(fd.get(), F_DUPFD_CLOEXEC, 0));
    auto fail = [&](std::error_code error) {
        fd.close();
        ::unlink(temporary.c_str());
        return error;
    };
    if (!lock.valid()) {
        return fail(lastError());
    }
    if (::fchmod(fd.get(), static_cast<mode_t>(mode)) != 0) {
        return fail(lastError());
    }
    if (auto error = writeAll(fd.get(), bytes)) {
        return fail(error);
    }
    if (::fsync(fd.get()) != 0) {
        return fail(lastError());
    }
    if (fd.close() != 0) {
        return fail(lastError());
    }
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        return fail(lastError());
    }
    // The new file is in place; a folder that cannot be flushed only weakens
    // durability after a crash, so it is not reported as a failed write.
    (void)syncFolder(folder);
    return {};
}

}  // namespace qf
