/*
 * Reads only regular files: stat before opening, fstat on the open descriptor, then reading in
 * bounded chunks. Failures come back as error codes, either errno values in the generic category
 * or FileReadError values in their own category, and readFailureOf sorts them into missing,
 * unusable or inaccessible. readWholeFile asks for one byte past its limit so that it can tell an
 * oversized file apart.
 */
#include "platform/core/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_descriptor.h"

namespace qf {
namespace {

// Must run right after the failing system call, before anything else can change errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    // Anything neither regular nor a folder, such as a pipe, device or socket, counts as special.
    return S_ISDIR(mode) ? FileKind::directory : FileKind::special;
}

// What path names; missing with error set when stat cannot tell.
FileKind lookAt(const std::filesystem::path& path, std::error_code& error) {
    struct stat info {};
    // An empty path gets ENOENT without a call to stat, so callers treat it as missing.
    if (path.empty()) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
        return FileKind::missing;
    }
    if (::stat(path.c_str(), &info) != 0) {
        error = lastError();
        return FileKind::missing;
    }
    return kindOf(info.st_mode);
}

// Opens the regular file path names to read, without waiting on anything:
// stat first, so that nothing else is opened at all (opening some devices
// does something), then the descriptor checked again. Returns the descriptor,
// which the caller owns; -1 with error set when it cannot.
int openRegularFile(const std::filesystem::path& path, std::error_code& error) {
    const FileKind kind = lookAt(path, error);
    if (kind == FileKind::missing) {
        return -1;
    }
    if (kind != FileKind::regular) {
        error = FileReadError::notRegularFile;
        return -1;
    }
    // O_NONBLOCK keeps the open from waiting if the name has turned into a pipe since stat;
    // FileDescriptor closes the descriptor on every early return below.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened {};
    if (!fd.valid() || ::fstat(fd.get(), &opened) != 0) {
        error = lastError();
        return -1;
    }
    // This check runs on the descriptor itself, because the name may have changed between stat and
    // open.
    if (kindOf(opened.st_mode) != FileKind::regular) {
        error = FileReadError::notRegularFile;
        return -1;
    }
    // release() hands ownership to the caller, so the descriptor is not closed here.
    return fd.release();
}

class FileReadCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file read"; }
    std::string message(int value) const override {
        switch (static_cast<FileReadError>(value)) {
        case FileReadError::notRegularFile: return "not a regular file";
        case FileReadError::tooLarge: return "larger than it may be";
        case FileReadError::damaged: return "damaged";
        }
        return "unknown file read error";
    }
};

}  // namespace

const std::error_category& fileReadCategory() {
    // A single instance for the process, so that readFailureOf can compare categories by identity.
    static const FileReadCategory category;
    return category;
}

std::error_code make_error_code(FileReadError error) { return {static_cast<int>(error), fileReadCategory()}; }

ReadFailure readFailureOf(const std::error_code& error) {
    // Every FileReadError, whether not regular, too large or damaged, maps to unusable.
    if (error.category() == fileReadCategory()) {
        return ReadFailure::unusable;
    }
    // ENOTDIR also counts as missing: a path through something that is not a folder names nothing.
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
        return ReadFailure::missing;
    }
    return ReadFailure::inaccessible;
}

FileKind fileKind(const std::filesystem::path& path) {
    std::error_code ignored;
    return lookAt(path, ignored);
}

std::optional<std::string> readFromDescriptor(int fd, std::size_t most, std::error_code& error) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < most) {
        // Each read asks for at most what remains up to most, so bytes never exceeds most; with
        // most at 100000, the first read takes 65536 and the second at most 34464.
        const ssize_t got = ::read(fd, buffer, std::min(sizeof buffer, most - bytes.size()));
        if (got < 0) {
            // A read interrupted by a signal is simply retried.
            if (errno == EINTR) {
                continue;
            }
            error = lastError();
            return std::nullopt;
        }
        // Reaching end of file before most bytes is not an error.
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    // Clears any leftover error, so a success always returns with error empty.
    error.clear();
    return bytes;
}

std::optional<std::string> readRegularFileHead(const std::filesystem::path& path, std::size_t size,
                                               std::error_code& error) {
    const FileDescriptor fd(openRegularFile(path, error));
    if (!fd.valid()) {
        return std::nullopt;
    }
    // The descriptor is closed when fd goes out of scope, after the read.
    return readFromDescriptor(fd.get(), size, error);
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code& error,
                                         std::size_t limit) {
    const FileDescriptor fd(openRegularFile(path, error));
    if (!fd.valid()) {
        return std::nullopt;
    }
    // One byte more than the limit tells a file that is too large.
    const std::size_t most = limit < std::numeric_limits<std::size_t>::max() ? limit + 1 : limit;
    // With a limit of 10, up to 11 bytes are read, and getting 11 back means too large; at
    // SIZE_MAX no extra byte can be asked for, so that limit is never reported as exceeded.
    std::optional<std::string> bytes = readFromDescriptor(fd.get(), most, error);
    // When the read itself fails, its own error stays set and the nullopt passes through the
    // return below.
    if (bytes && bytes->size() > limit) {
        error = FileReadError::tooLarge;
        return std::nullopt;
    }
    return bytes;
}

}  // namespace qf
