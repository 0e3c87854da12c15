#pragma once

// The start-up's environment in the running application: the standard user
// defaults, the application-group container, the video editor's
// share-destination folder and this executable's path as the application's
// location, the bus of this instance (its events, the scripting interface,
// and whether the editor runs), the application's scripting object model and
// the shared manager of scripting events, and this build's version. The window layer's list of main windows
// and Services' answers (the application-support folder, the movie test)
// come from the caller.

#include "app/app_delegate.h"
#include "platform/qt/bus/application_instance.h"

namespace qf {

AppDelegate::Environment applicationEnvironment(
    const ApplicationInstance& instance, ShellWindows& windows, AppDelegate::PathLookup applicationSupport,
    std::function<bool(const std::filesystem::path& path)> isAcceptableFileType);

}  // namespace qf
