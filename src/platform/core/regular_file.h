#pragma once

// Looking at and reading files without waiting on them: the movies named from
// outside (a launch's arguments, the bus, a drop, the Open dialog) and every
// file the application reads (its settings, the history, the desktop's lists).
// Only a regular file is read: opening a named pipe waits for a writer that
// may never come, and a device such as /dev/zero never ends, so either would
// hold whoever reads it for good. Each reader takes a file up to a limit of
// its own, so no file can fill the memory either.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>

namespace qf {

// What a path names, links followed, as stat(2) finds it: nothing is opened.
enum class FileKind {
    missing,    // nothing, or nothing that can be looked at
    regular,    // a regular file
    directory,  // a folder
    special,    // a named pipe, a device or a socket
};
FileKind fileKind(const std::filesystem::path& path);

// Why a file was not read, besides the system's own errors (errno values in
// the generic category: no permission, an I/O error...).
enum class FileReadError {
    notRegularFile = 1,  // a folder, a named pipe, a device or a socket: never read
    tooLarge,            // a regular file larger than its reader takes
    damaged,             // read, but not what the file should hold (its reader's verdict)
};
const std::error_category& fileReadCategory();
std::error_code make_error_code(FileReadError error);

// What a failed read tells of the file, and so what may be done with it.
enum class ReadFailure {
    missing,       // nothing there (or a link to nothing): the reader starts afresh
    unusable,      // no regular file, too large, or damaged: no later read will
                   // do better; it may be moved aside, and is never written into
    inaccessible,  // it could not be opened or read (no permission, an I/O error):
                   // it may be whole, so it stays as it is and nothing replaces it
};
ReadFailure readFailureOf(const std::error_code& error);

// Reads from the open descriptor fd until its end, or until `most` bytes have
// been read; nullopt with error set when a read fails.
std::optional<std::string> readFromDescriptor(int fd, std::size_t most, std::error_code& error);

// Up to size bytes from the beginning of the regular file path names (links
// followed). The file is opened only once stat has found a regular file, and
// then without waiting (O_NONBLOCK) and never as a controlling terminal, and
// the descriptor is checked again, since the name may have come to name a
// pipe or a device in between. Nullopt with error set when it cannot:
// FileReadError::notRegularFile for anything but a regular file, else the
// system's error.
std::optional<std::string> readRegularFileHead(const std::filesystem::path& path, std::size_t size,
                                               std::error_code& error);

// The whole regular file path names, opened as readRegularFileHead opens it,
// when it holds at most `limit` bytes. Nullopt with error set when it cannot:
// as readRegularFileHead, and FileReadError::tooLarge for a larger file (read
// no further than the first byte too many).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, std::error_code& error,
                                         std::size_t limit);

}  // namespace qf

template <>
struct std::is_error_code_enum<qf::FileReadError> : std::true_type {};
