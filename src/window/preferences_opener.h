#pragma once

// How a main window asks the application to show its preferences window on
// a given pane ("accounts", "fcpxdest", "updates"). The application installs
// the opener at start-up; until it does, a request does nothing.
// Main thread only.

#include <functional>
#include <string>

namespace qf {

using PreferencesOpener = std::function<void(const std::string& pane)>;

void setPreferencesOpener(PreferencesOpener opener);
void openPreferences(const std::string& pane);

}  // namespace qf
