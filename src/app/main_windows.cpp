/*
 * Adapts the window layer's process-wide WindowController list to the shell's ShellWindows
 * interface. getAvailableWindow copies the list before asking for a controller, so it can tell a
 * newly made window from a reused one. It returns a wrapper that holds the content controller
 * weakly; the wrapper's calls do nothing, or answer false or null, once the list has dropped that
 * controller.
 */
#include "app/main_windows.h"

#include <QWidget>

#include <algorithm>

#include "window/main_view_controller.h"
#include "window/window_controller.h"

namespace qf {
namespace {

// One main window's content controller, held weakly: the window list owns it.
class MainShellWindow final : public ShellWindow {
public:
    explicit MainShellWindow(std::weak_ptr<MainViewController> controller)
        : controller_(std::move(controller)) {}

    bool isSharer() const override {
        // If the controller has gone, the window is not a sharer.
        const auto controller = controller_.lock();
        return controller && controller->isSharer();
    }

    void openVideo(const std::filesystem::path& path, bool fromTempFile) override {
        if (const auto controller = controller_.lock()) controller->openVideo(path, fromTempFile);
    }

    QWidget* widget() const override {
        const auto controller = controller_.lock();
        // The result is null when the controller has gone or has no view.
        return controller && controller->view() ? controller->view()->window() : nullptr;
    }

private:
    std::weak_ptr<MainViewController> controller_;
};

bool listed(const WindowController::List& list, const MainViewController& content) {
    return std::any_of(list.begin(), list.end(), [&](const auto& controller) {
        // Controllers are compared by the address of their content controller.
        return controller->contentViewController().get() == &content;
    });
}

}  // namespace

bool MainWindows::hasMainWindow() const { return !WindowController::controllers().empty(); }

std::shared_ptr<ShellWindow> MainWindows::getAvailableWindow() {
    const WindowController::List before = WindowController::controllers();
    const std::shared_ptr<MainViewController> content = WindowController::getAvailableController();
    if (!content) return nullptr;
    // A content controller missing from the earlier copy belongs to a window made by this call.
    // Only such a window is handed to the handler, so each window is handled once.
    if (!listed(before, *content) && newWindow_) {
        // This walks the list as it is now, which includes the new window.
        for (const auto& controller : WindowController::controllers()) {
            if (controller->contentViewController() == content) newWindow_(*controller->window());
        }
    }
    return std::make_shared<MainShellWindow>(content);
}

void MainWindows::bringToFront() {
    const WindowController::List& list = WindowController::controllers();
    if (list.empty()) return;
    // The last listed window is the default; the loop replaces it with the active window when
    // there is one.
    MainWindow* front = list.back()->window();
    for (const auto& controller : list) {
        if (controller->window()->isActiveWindow()) front = controller->window();
    }
    // A minimised window is restored with showNormal before it is raised and activated.
    if (front->isMinimized()) {
        front->showNormal();
    } else {
        front->show();
    }
    front->raise();
    front->activateWindow();
}

}  // namespace qf
