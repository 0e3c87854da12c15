/*
 * Works out the user's folders from the environment, taking the home folder from the password
 * database when HOME is unusable and the XDG folders from home-relative defaults. Every lookup is
 * computed afresh; nothing is cached between calls. Only applicationGroupContainer and
 * applicationTemporaryDirectory touch the file system: the first creates its folder, and the
 * second creates or checks the folder whose name applicationTemporaryDirectoryName derives.
 */
#include "platform/core/locations.h"

#include "platform/core/atomic_file.h"
#include "platform/core/file_descriptor.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qf {
namespace {

// Unset, empty and relative values all give nullopt, so callers fall back as if the variable were
// missing.
std::optional<std::filesystem::path> absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    std::filesystem::path path(value);
    if (!path.is_absolute()) {
        return std::nullopt;
    }
    return path;
}

// With XDG_CONFIG_HOME unset and HOME=/home/u, ".config" gives /home/u/.config; nullopt when
// neither the variable nor a home folder is usable.
std::optional<std::filesystem::path> xdgDirectory(const char* variable, const char* fallback) {
    if (auto path = absoluteFromEnvironment(variable)) {
        return path;
    }
    auto home = homeDirectory();
    if (!home) {
        return std::nullopt;
    }
    return *home / fallback;
}

}  // namespace

std::optional<std::filesystem::path> homeDirectory() {
    if (auto home = absoluteFromEnvironment("HOME")) {
        return home;
    }
    // sysconf returns -1 when the system sets no limit, so 16384 bytes serve as the buffer then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    // Only an absolute home entry is accepted, as for HOME; a failed or empty lookup gives
    // nullopt.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> userConfigDirectory() {
    return xdgDirectory("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> userApplicationSupportDirectory() {
    return xdgDirectory("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> applicationGroupContainer() {
    auto base = userApplicationSupportDirectory();
    if (!base) {
        return std::nullopt;
    }
    auto container = *base / applicationGroupIdentifier;
    // A non-empty error code means the folder could not be made, so no container is returned.
    if (createPrivateDirectories(container, 0700)) {
        return std::nullopt;
    }
    return container;
}

bool isInsideFolder(const std::filesystem::path& item, const std::filesystem::path& folder) {
    std::error_code error;
    const auto outer = std::filesystem::canonical(folder, error);
    if (error) return false;
    // Only the item's parent is resolved, so the item itself may be a link or not exist yet, but
    // its parent must exist.
    const auto holder =
        std::filesystem::canonical(std::filesystem::absolute(item, error).parent_path(), error);
    if (error) return false;
    // The comparison is by path component, not by character: with folder /a/b, an item /a/b/c/x
    // has holder /a/b/c and is inside, while /a/bc/x has holder /a/bc, whose last component
    // differs, so it is not.
    const auto [outerEnd, holderEnd] =
        std::mismatch(outer.begin(), outer.end(), holder.begin(), holder.end());
    return outerEnd == outer.end();
}

std::filesystem::path temporaryDirectory() {
    const char* value = std::getenv("TMPDIR");
    if (value != nullptr && *value != '\0') {
        return value;
    }
    return "/tmp";
}

std::optional<std::filesystem::path> fallbackTemporaryDirectoryName() {
    std::error_code error;
    // The effective uid keeps users' names apart in a shared folder: with TMPDIR unset and euid
    // 1000 this is /tmp/com.brindlewick.quillframe-1000.
    const std::filesystem::path folder =
        std::filesystem::absolute(temporaryDirectory(), error) /
        (std::string(applicationFolderName) + "-" + std::to_string(::geteuid()));
    if (error) {
        return std::nullopt;
    }
    return folder.lexically_normal();
}

std::optional<std::filesystem::path> applicationTemporaryDirectoryName() {
    if (auto runtime = absoluteFromEnvironment("XDG_RUNTIME_DIR")) {
        return (*runtime / applicationFolderName).lexically_normal();
    }
    return fallbackTemporaryDirectoryName();
}

std::optional<std::filesystem::path> applicationTemporaryDirectory() {
    std::optional<std::filesystem::path> folder = applicationTemporaryDirectoryName();
    if (!folder) {
        return std::nullopt;
    }
    // An entry already there is accepted for now and checked below, whatever it is.
    if (::mkdir(folder->c_str(), 0700) != 0 && errno != EEXIST) {
        return std::nullopt;
    }
    // Whatever stood there already must be this user's folder, and private.
    const FileDescriptor opened(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // The checks run on the opened descriptor, so they apply to the very folder opened; O_NOFOLLOW
    // and O_DIRECTORY have already refused a link or a non-folder.
    if (!opened.valid() || ::fstat(opened.get(), &info) != 0 || info.st_uid != ::geteuid()) {
        return std::nullopt;
    }
    // mkdir's mode is reduced by the umask, so even a folder just made can need this: umask 0200
    // leaves 0500, which fchmod raises to 0700.
    if ((info.st_mode & 07777) != 0700 && ::fchmod(opened.get(), 0700) != 0) {
        return std::nullopt;
    }
    return folder;
}

}  // namespace qf
