#pragma once

// Registering the application as the user's handler of a URL scheme, the
// freedesktop way: the scheme's MIME type "x-scheme-handler/<scheme>" gets
// the application's desktop entry as its default in the user's mimeapps.list,
// then the user's desktop database is refreshed when update-desktop-database
// is installed. Main thread.

#include <functional>
#include <string_view>
#include <system_error>

namespace qf {

// Writes the default; the refresh runs in the background. refreshed (may be
// empty) runs on the main thread once the refresh has ended, or at once when
// there is none to run (no tool, or no applications folder under
// ${XDG_DATA_HOME:-$HOME/.local/share}). Returns the error of the write, which
// also goes to the system log (a list that cannot be read is left as it is).
std::error_code registerDefaultURLSchemeHandler(std::string_view scheme, std::string_view desktopId,
                                                std::function<void()> refreshed = {});

}  // namespace qf
