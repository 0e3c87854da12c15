#pragma once

// The desktop entry of a copy of Quillframe that runs where it was built
// (./run): without one the desktop cannot start it for the browser's return,
// so the launch writes one for this executable in the user's applications
// folder (see platform/core/desktop_entry.h), from the entry the build
// installs (compiled in as ":/desktop/com.brindlewick.quillframe.desktop").
// What it writes or removes, and a failure, go to the system log.
// Main thread, before the URL scheme is registered.

#include <string_view>

namespace qf {

void provideLaunchDesktopEntry(std::string_view desktopId);

}  // namespace qf
