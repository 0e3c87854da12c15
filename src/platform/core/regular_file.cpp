#include "platform/core/regular_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/core/atomic_file.h"
#include "platform/core/file_descriptor.h"

namespace qf {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileKind::regular;
    }
    return S_ISDIR(mode) ? FileKind::directory : FileKind::special;
}

// What path names; missing with error set when stat cannot tell.
FileKind lookAt(const std::filesystem::path& path, std::error_code& error) {
    struct stat info {};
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

}  // namespace

FileKind fileKind(const std::filesystem::path& path) {
    std::error_code ignored;
    return lookAt(path, ignored);
}

std::optional<std::string> readRegularFileHead(const std::filesystem::path& path, std::size_t size,
                                               std::error_code& error) {
    const FileKind kind = lookAt(path, error);
    if (kind == FileKind::missing) {
        return std::nullopt;
    }
    if (kind != FileKind::regular) {
        error = std::make_error_code(std::errc::not_supported);
        return std::nullopt;
    }
    const FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        error = lastError();
        return std::nullopt;
    }
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0) {
        error = lastError();
        return std::nullopt;
    }
    if (kindOf(opened.st_mode) != FileKind::regular) {
        error = std::make_error_code(std::errc::not_supported);
        return std::nullopt;
    }
    return readFromDescriptor(fd.get(), size, error);
}

}  // namespace qf
