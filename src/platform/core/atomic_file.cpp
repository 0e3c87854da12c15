#include "platform/core/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/file_descriptor.h"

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

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::error_code& error,
                                         std::size_t limit) {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        error = lastError();
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    while (true) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = lastError();
            return std::nullopt;
        }
        if (got == 0) {
            break;
        }
        if (static_cast<std::size_t>(got) > limit - bytes.size()) {
            error = std::make_error_code(std::errc::file_too_large);
            return std::nullopt;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    error.clear();
    return bytes;
}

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
    const auto folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
    std::string pattern = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(pattern.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        return lastError();
    }
    const std::string temporary = pattern;
    auto fail = [&](std::error_code error) {
        fd.close();
        ::unlink(temporary.c_str());
        return error;
    };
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
