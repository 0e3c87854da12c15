#pragma once

// The application's desktop entry (the freedesktop Desktop Entry
// Specification): the file through which the desktop starts the application,
// also for the browser's return through the application's URL scheme.
//
// An installed copy of the application (a package, `cmake --install`) comes
// with its entry. A copy started where it was built has none, and the desktop
// could not start it for a URL. For such a copy the launch writes an entry of
// the user's own that names this executable by its absolute path, marked with
// launchEntryKey so that later launches know it as theirs: they keep it naming
// the executable that runs, and remove it once an installed entry of the same
// name appears, since the user's entry would hide that one.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace qf {

// The key that marks an entry the launch wrote ("true").
inline constexpr std::string_view launchEntryKey = "X-Quillframe-Launch-Entry";

// The folders the desktop looks in for application entries, in its order of
// preference: "applications" in ${XDG_DATA_HOME:-$HOME/.local/share} (the
// user's own; first, when there is a home), then in each folder of
// ${XDG_DATA_DIRS:-/usr/local/share:/usr/share}. Relative folders are left
// out, as the XDG base-directory rules require.
std::vector<std::filesystem::path> applicationEntryFolders();

// The Exec value that starts executable with the URLs to open ("%U"): the
// path as it stands when it needs no quoting (the form every desktop tool
// reads), else in double quotes with the Desktop Entry Specification's
// escapes. None when the path is not absolute, not UTF-8 or holds a control
// character: no entry can name it.
std::optional<std::string> execValueFor(const std::filesystem::path& executable);

// The text of the launch's entry: installedEntry (the text of the entry the
// build installs) with its Exec and TryExec naming executable, and
// launchEntryKey set. None when execValueFor has none.
std::optional<std::string> launchEntryText(std::string_view installedEntry,
                                           const std::filesystem::path& executable);

enum class LaunchEntry {
    installed,  // an installed entry is found: nothing written
    current,    // the launch's entry already names this executable
    written,    // the launch's entry was written (first time, or it named another)
    removed,    // the launch's earlier entry went: an installed one is found now
    failed,     // it could not be written or removed (see the error)
};

// Makes sure the desktop finds an entry named desktopId
// ("com.brindlewick.quillframe.desktop") that starts the application:
// - an entry in the user's folder that the launch did not write, or one in a
//   folder of XDG_DATA_DIRS, is installed: nothing changes, except that a
//   user's entry the launch wrote before goes when one of XDG_DATA_DIRS exists;
// - otherwise the user's folder gets launchEntryText (mode 0644; the folder is
//   made when missing), written only when its text differs.
LaunchEntry provideLaunchEntry(std::string_view desktopId, std::string_view installedEntry,
                               const std::filesystem::path& executable, std::error_code& error);

}  // namespace qf
