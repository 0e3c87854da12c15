#pragma once

// The "Main" storyboard: builds a main window from its form, connects the
// controller's outlets and actions, binds the controls, and runs the load
// order: the views wake, the window controller styles the window, the
// content is pinned into the window, and the controller's viewDidLoad runs.
//
// Threads: GUI thread only.

#include <memory>

namespace qf {

class SheetPresenter;
class WindowController;

class MainStoryboard {
public:
    MainStoryboard() = delete;

    // The "mainWindowController" scene: a new window, not yet shown.
    static std::shared_ptr<WindowController> instantiateMainWindowController();

    // How the windows show their sheets (window-modal message boxes unless
    // replaced; tests record them instead).
    static void setSheetPresenter(std::shared_ptr<SheetPresenter> presenter);
};

}  // namespace qf
