#pragma once

// The preferences window as the application makes it: the accounts, video
// editor and updates panes, in that order in the toolbar, under the title
// "Preferences". Main thread.

#include <QString>

#include <memory>

#include "app/preferences/fcpx_dest_view_controller.h"
#include "app/preferences/preference_pane.h"
#include "app/preferences/preferences_window_controller.h"
#include "app/updates/updater.h"
#include "platform/qt/sheet_presenter.h"

namespace qf {

// What the panes work with.
struct PreferencePaneServices {
    std::shared_ptr<SheetPresenter> sheets;
    std::shared_ptr<Updater> updater;
    ShareDestinationReinstaller shareDestination;
    ImageIcon avatarIcon;  // empty: the list shows no avatars
};

// The window's title, localised.
QString preferencesWindowTitle();

std::unique_ptr<PreferencesWindowController> makePreferencesWindow(const PreferencePaneServices& services);

}  // namespace qf
