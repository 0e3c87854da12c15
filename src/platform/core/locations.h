#pragma once

// Where the application keeps its files. Every call reads the environment
// afresh (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR, TMPDIR); a relative XDG
// variable is ignored, as the XDG base-directory rules require.

#include <filesystem>
#include <optional>

namespace qf {

// The application-group identifier that names the shared container.
inline constexpr const char* applicationGroupIdentifier = "K7QWR2MPX4.com.brindlewick.quillFrame";

// The user's home folder (HOME, else the password database); nullopt when
// neither names one.
std::optional<std::filesystem::path> homeDirectory();

// ${XDG_CONFIG_HOME:-$HOME/.config}
std::optional<std::filesystem::path> userConfigDirectory();

// The user's application-support folder: ${XDG_DATA_HOME:-$HOME/.local/share}.
// Not created here.
std::optional<std::filesystem::path> userApplicationSupportDirectory();

// The application-group container,
// ${XDG_DATA_HOME:-$HOME/.local/share}/K7QWR2MPX4.com.brindlewick.quillFrame,
// a folder of its own since the application prunes inside it. Created on first
// use with mode 0700 (missing parents too); nullopt when there is no home or
// the folder cannot be created.
std::optional<std::filesystem::path> applicationGroupContainer();

// The process's temporary folder: TMPDIR when set and not empty, else /tmp.
std::filesystem::path temporaryDirectory();

// The application's name for its folders.
inline constexpr const char* applicationFolderName = "com.brindlewick.quillframe";

// The application's own folder for temporary files (the movies it transcodes,
// those a video editor renders for it), private to the user:
// $XDG_RUNTIME_DIR/com.brindlewick.quillframe when XDG_RUNTIME_DIR is set
// (absolute), else fallbackTemporaryDirectoryName() (the temporary folder may
// be shared by every user). Made with mode 0700 when missing (its parent must
// exist); one found must be a folder, not a link, of this user, and is set to
// 0700. Absolute, "." and ".." resolved; nullopt when it cannot be made or is
// not this user's (another user may have taken the fallback's name first:
// instance_folder.h says where the files go then).
std::optional<std::filesystem::path> applicationTemporaryDirectory();

// The name applicationTemporaryDirectory() makes or finds, from the
// environment alone: nothing is made or looked at. nullopt when the working
// folder that a relative TMPDIR needs cannot be found.
std::optional<std::filesystem::path> applicationTemporaryDirectoryName();

// <temporaryDirectory()>/com.brindlewick.quillframe-<uid>, absolute, "." and
// ".." resolved: the application's temporary folder where there is no runtime
// folder. A name only, as above.
std::optional<std::filesystem::path> fallbackTemporaryDirectoryName();

// Whether the folder that holds item is folder or lies inside it, both with
// symbolic links resolved (item itself may be a link; its name is what
// counts). False when either folder cannot be resolved.
bool isInsideFolder(const std::filesystem::path& item, const std::filesystem::path& folder);

}  // namespace qf
