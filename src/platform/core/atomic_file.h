#pragma once

// File-system helpers of the platform layer.
//
// Replacing a file atomically: the bytes go to a new temporary file beside the
// target (created with the given mode), are flushed to disk, and the temporary
// file is renamed over the target; the folder is flushed too. Readers see the
// old file or the new one, never a part. On failure the target is untouched and
// no temporary file is left behind. The temporary file (".<name>.XXXXXX") is
// locked (flock) while it is written; a write that was killed leaves it
// unlocked, and the next write of the same file removes it. Only a regular
// file or a symbolic link (the link itself) is replaced: a pipe, a device, a
// socket or a folder at the name stays, and the write fails with
// FileReadError::notRegularFile. (Files are read through regular_file.h,
// which never waits on what it finds.)

#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace qf {

std::error_code writeFileAtomically(const std::filesystem::path& file, std::string_view bytes, unsigned mode);

// Creates folder and its missing parents with the given mode (exactly, whatever
// the umask). Succeeds when folder exists as a folder afterwards; an existing
// folder keeps its mode. An empty path stands for the current folder.
std::error_code createPrivateDirectories(const std::filesystem::path& folder, unsigned mode = 0700);

// Renames from to a name that does not exist yet: `to`, or `to` with "-2",
// "-3"... appended. Never replaces an existing file. Returns the name used.
std::optional<std::filesystem::path> renameWithoutReplacing(const std::filesystem::path& from,
                                                            const std::filesystem::path& to,
                                                            std::error_code& error);

// Keeps a file that cannot be read out of the way: renames it to
// "<file>.corrupt-<UTC time>" (see renameWithoutReplacing) and returns the
// name used; none with error set when it could not be moved.
std::optional<std::filesystem::path> moveAsideUnreadable(const std::filesystem::path& file,
                                                         std::error_code& error);

}  // namespace qf
