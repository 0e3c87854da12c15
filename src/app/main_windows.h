#pragma once

// The main windows as the shell sees them, over the window layer's
// process-wide list (WindowController): whether one exists, an available one
// (reused when a listed window holds no movie, made and shown otherwise),
// its sharer flag and openVideo, and bringing the front one forward. Each
// new window is handed, once, to the handler set here before the shell uses
// it (the application adds its menu's commands to it).
// Main thread.

#include <functional>
#include <memory>

#include "app/shell_windows.h"

namespace qf {

class MainWindow;

class MainWindows final : public ShellWindows {
public:
    using NewWindowHandler = std::function<void(MainWindow& window)>;

    void setNewWindowHandler(NewWindowHandler handler) { newWindow_ = std::move(handler); }

    bool hasMainWindow() const override;
    std::shared_ptr<ShellWindow> getAvailableWindow() override;
    // The active main window, or else the last one shown: shown again if it
    // was minimised, raised and activated.
    void bringToFront() override;

private:
    NewWindowHandler newWindow_;
};

}  // namespace qf
