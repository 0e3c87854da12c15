#pragma once

// Where the application keeps its files. Every call reads the environment
// afresh (HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, TMPDIR); a relative XDG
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

// Whether the folder that holds item is folder or lies inside it, both with
// symbolic links resolved (item itself may be a link; its name is what
// counts). False when either folder cannot be resolved.
bool isInsideFolder(const std::filesystem::path& item, const std::filesystem::path& folder);

}  // namespace qf
