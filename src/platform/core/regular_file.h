#pragma once

// Looking at a file named from outside (a launch's arguments, the bus, a drop,
// the Open dialog) without waiting on it. Only a regular file is read as a
// movie: opening a named pipe waits for a writer that may never come, and a
// device such as /dev/zero never ends, so either would hold whoever reads it
// for good.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace qf {

// What a path names, links followed, as stat(2) finds it: nothing is opened.
enum class FileKind {
    missing,    // nothing, or nothing that can be looked at
    regular,    // a regular file
    directory,  // a folder
    special,    // a named pipe, a device or a socket
};
FileKind fileKind(const std::filesystem::path& path);

// Up to size bytes from the beginning of the regular file path names (links
// followed). The file is opened only once stat has found a regular file, and
// then without waiting (O_NONBLOCK), and the descriptor is checked again,
// since the name may have come to name a pipe or a device in between. Nullopt
// with error set when it cannot: std::errc::not_supported for anything but a
// regular file (a folder, a pipe, a device, a socket), else the system's error.
std::optional<std::string> readRegularFileHead(const std::filesystem::path& path, std::size_t size,
                                               std::error_code& error);

}  // namespace qf
