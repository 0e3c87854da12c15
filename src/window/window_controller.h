#pragma once

// WindowController: one main window and its content controller, and the
// process-wide list of the main windows that are open, in the order they
// were shown. The list owns its controllers: a window lives while it is
// listed and is destroyed once it has closed. The application ends (through
// the terminator) after the last listed window has closed. A window that
// serves a sharing request is never listed, placed or asked before closing.
//
// Threads: GUI thread only.

#include <functional>
#include <memory>
#include <vector>

#include "window/main_window.h"

namespace qf {

class EmbeddableViewController;
class MainViewController;

class WindowController final : public MainWindowDelegate,
                               public std::enable_shared_from_this<WindowController> {
public:
    static constexpr int width = 1280;
    static constexpr int height = 720;
    static constexpr int cascadeOffset = 25;

    using List = std::vector<std::shared_ptr<WindowController>>;
    using Terminator = std::function<void()>;

    static const List& controllers();
    static void setControllers(List controllers);

    // The content controller of the first listed window that is available,
    // or of a new window.
    static std::shared_ptr<MainViewController> getAvailableController();
    // Builds, shows and lists a new main window; returns its content.
    static std::shared_ptr<MainViewController> createMainViewController();

    // What ends the application after the last window (QCoreApplication::quit
    // unless replaced; tests install their own). Runs on the main queue.
    static void setTerminator(Terminator terminate);

    // window: built and owned from now on; content: its view is the window's
    // content.
    WindowController(std::unique_ptr<MainWindow> window, std::shared_ptr<EmbeddableViewController> content);
    ~WindowController() override;
    WindowController(const WindowController&) = delete;
    WindowController& operator=(const WindowController&) = delete;

    MainWindow* window() const { return window_.get(); }
    const std::shared_ptr<EmbeddableViewController>& contentViewController() const { return content_; }

    // Styles the window; the factory calls it once the window is built.
    void awakeFromNib();
    // Shows the window; a main window that is not serving a sharing request
    // is also sized, placed, listed (once) and made this controller's delegate.
    void showWindow();

    bool windowShouldClose() override;
    void windowWillClose() override;

private:
    std::unique_ptr<MainWindow> window_;
    std::shared_ptr<EmbeddableViewController> content_;
};

}  // namespace qf
