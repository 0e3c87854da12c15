/*
 * Assembles the preferences window from the services it is given. Each pane gets the sheet
 * presenter plus the one service it works on, and the window controller receives the panes in the
 * order accounts, FCPXDestViewController, updates.
 */
#include "app/preferences/preferences.h"

#include <QCoreApplication>

#include "app/preferences/accounts_view_controller.h"
#include "app/preferences/software_updates_view_controller.h"

namespace qf {

QString preferencesWindowTitle() {
    return QCoreApplication::translate("Preferences", "Preferences", "Preferences");
}

std::unique_ptr<PreferencesWindowController> makePreferencesWindow(const PreferencePaneServices& services) {
    auto accounts = std::make_unique<AccountsViewController>(services.sheets, services.avatarIcon);
    auto updates = std::make_unique<SoftwareUpdatesViewController>(services.updater, services.sheets);
    auto editor = std::make_unique<FCPXDestViewController>(services.shareDestination, services.sheets);
    // The push order is the toolbar order, and the first pane pushed is the one shown when the
    // window first opens.
    std::vector<std::unique_ptr<PreferencePane>> panes;
    panes.push_back(std::move(accounts));
    panes.push_back(std::move(editor));
    panes.push_back(std::move(updates));
    return std::make_unique<PreferencesWindowController>(std::move(panes), preferencesWindowTitle());
}

}  // namespace qf
