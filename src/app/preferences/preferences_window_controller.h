#pragma once

// The preferences window: a toolbar with one button per pane over the panes
// themselves, one shown at a time; the window takes the size of the pane it
// shows (only that pane is in the window's layout). The application makes one and keeps it for the rest of
// the process (see AppDelegate::openPreferences); closing only hides it, and never ends the application. Main
// thread.

#include <QString>

#include <memory>
#include <string>
#include <vector>

#include "app/preferences/preference_pane.h"

class QAction;
class QToolBar;
class QVBoxLayout;
class QWidget;

namespace qf {

class PreferencesWindowController {
public:
    // The panes in toolbar order; the first one shows until another is selected.
    PreferencesWindowController(std::vector<std::unique_ptr<PreferencePane>> panes, const QString& title);
    ~PreferencesWindowController();
    PreferencesWindowController(const PreferencesWindowController&) = delete;
    PreferencesWindowController& operator=(const PreferencesWindowController&) = delete;

    // Shows the pane with that identifier; false (and nothing changes) when
    // there is none.
    bool selectControllerWithIdentifier(const std::string& identifier);
    // Shows the window (in front, active).
    void showWindow();
    // Puts the window in the middle of its screen's available area.
    void centre();

    QWidget* window() const { return window_.get(); }
    QToolBar* toolbar() const { return toolbar_; }
    const std::vector<PreferencePane*>& panes() const { return panes_; }
    PreferencePane* selectedPane() const { return selected_; }

private:
    void show(PreferencePane* pane);

    std::unique_ptr<QWidget> window_;
    QToolBar* toolbar_ = nullptr;         // owned by window_
    QVBoxLayout* paneLayout_ = nullptr;   // holds the pane shown
    std::vector<PreferencePane*> panes_;  // owned by window_
    std::vector<QAction*> actions_;       // owned by toolbar_, one per pane
    PreferencePane* selected_ = nullptr;
};

}  // namespace qf
