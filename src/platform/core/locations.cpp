#include "platform/core/locations.h"

#include "platform/core/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace qf {
namespace {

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
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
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
    if (createPrivateDirectories(container, 0700)) {
        return std::nullopt;
    }
    return container;
}

bool isInsideFolder(const std::filesystem::path& item, const std::filesystem::path& folder) {
    std::error_code error;
    const auto outer = std::filesystem::canonical(folder, error);
    if (error) return false;
    const auto holder =
        std::filesystem::canonical(std::filesystem::absolute(item, error).parent_path(), error);
    if (error) return false;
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

}  // namespace qf
