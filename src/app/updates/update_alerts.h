#pragma once

// What the user sees of an update check: a sheet saying that Quillframe is up
// to date, offering the new version's page (which opens in the browser), or
// telling why the check failed. Main thread.

#include <functional>
#include <string>

#include "app/updates/updater.h"
#include "platform/qt/sheet_presenter.h"

class QWidget;

namespace qf {

using URLOpener = std::function<void(const std::string& url)>;

// The desktop's browser (QDesktopServices).
void openInBrowser(const std::string& url);

// The sheet for check, shown over window (null: modal to the application).
// "Show Page" on an offered update opens its page with openURL.
void presentUpdateCheck(const UpdateCheck& check, const std::string& currentVersion,
                        SheetPresenter& presenter, QWidget* window, URLOpener openURL = openInBrowser);

}  // namespace qf
