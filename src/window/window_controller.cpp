/*
 * Keeps the process-wide list of shown main windows and the call that ends the application. Main
 * windows are found or created through the list. showWindow sizes, places, lists and delegates a
 * new main window. windowShouldClose hands the decision to the content. windowWillClose unlists
 * the window and, after the last one, runs the terminator on a later turn of the main queue.
 */
#include "window/window_controller.h"

#include <QCoreApplication>
#include <QScreen>

#include <algorithm>

#include "platform/core/dispatch.h"
#include "window/main_view_controller.h"
#include "window/storyboard.h"

namespace qf {
namespace {

WindowController::List& list() {
    // A function-local static, so the list is built on first use.
    static WindowController::List controllers;
    return controllers;
}

WindowController::Terminator& terminator() {
    static WindowController::Terminator terminate = [] { QCoreApplication::quit(); };
    return terminate;
}

std::shared_ptr<MainViewController> mainContent(const WindowController& controller) {
    // Null when the content is absent or not a MainViewController; callers treat both as "not a
    // main window".
    return std::dynamic_pointer_cast<MainViewController>(controller.contentViewController());
}

}  // namespace

const WindowController::List& WindowController::controllers() { return list(); }

void WindowController::setControllers(List controllers) { list() = std::move(controllers); }

void WindowController::setTerminator(Terminator terminate) { terminator() = std::move(terminate); }

std::shared_ptr<MainViewController> WindowController::getAvailableController() {
    // Searched in the order windows were shown, so the oldest available window wins.
    for (const auto& controller : list()) {
        auto content = mainContent(*controller);
        if (content && content->available()) return content;
    }
    return createMainViewController();
}

std::shared_ptr<MainViewController> WindowController::createMainViewController() {
    const auto controller = MainStoryboard::instantiateMainWindowController();
    // showWindow is what lists the new controller, so a second call finds it.
    controller->showWindow();
    return mainContent(*controller);
}

WindowController::WindowController(std::unique_ptr<MainWindow> window,
                                   std::shared_ptr<EmbeddableViewController> content)
    : window_(std::move(window)), content_(std::move(content)) {}

WindowController::~WindowController() = default;

void WindowController::awakeFromNib() {
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Qt::black);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    window_->setWindowTitle(QStringLiteral("Quillframe"));
}

void WindowController::showWindow() {
    const auto content = mainContent(*this);
    const auto self = shared_from_this();
    // Already listed means shown before: it is not sized or placed again, only raised.
    const bool listed = std::find(list().begin(), list().end(), self) != list().end();
    if (content && !content->isSharer() && !listed) {
        // Sized and placed before it appears, so that it never jumps, and
        // inside its screen's room: the first centred, each next one
        // cascaded from the last (whose frame's margins it will have too).
        window_->resize(width, height);
        QRect frame = window_->frameGeometry();
        QMargins margins = frameMargins(*window_);
        const QScreen* screen = window_->screen();
        if (!list().empty()) {
            const MainWindow* last = list().back()->window();
            margins = frameMargins(*last);
            // Offset 25 from the last window's top-left, with the last frame's margins around this
            // window's client size.
            frame = QRect(last->frameGeometry().topLeft() + QPoint(cascadeOffset, cascadeOffset),
                          window_->size().grownBy(margins));
            screen = last->screen();
            if (screen) {
                // cascadedFrame also gets the minimum size with margins and the screen's free
                // room, so the frame can be kept inside that room.
                frame = cascadedFrame(last->frameGeometry().topLeft(), frame.size(),
                                      window_->minimumSize().grownBy(margins), cascadeOffset,
                                      screen->availableGeometry());
            }
            window_->setKeepsCorner(true);
        } else if (screen) {
            frame.moveCenter(screen->availableGeometry().center());
            frame = keepInside(frame, screen->availableGeometry());
        }
        // resize takes the client size, so the margins are taken back off the frame.
        window_->resize(frame.size().shrunkBy(margins));
        window_->move(frame.topLeft());
        list().push_back(self);
        window_->setDelegate(self);
    }
    window_->show();
    if (listed) window_->raise();
    window_->activateWindow();
}

bool WindowController::windowShouldClose() {
    if (const auto content = mainContent(*this)) {
        // The content decides whether and when to close; the window stays open for now.
        content->askToClose();
        return false;
    }
    return true;
}

void WindowController::windowWillClose() {
    auto& controllers = list();
    const auto found = std::find(controllers.begin(), controllers.end(), shared_from_this());
    if (found == controllers.end()) return;
    // Destroyed on a later turn of the main queue, once the close has returned.
    DispatchQueue::main()->async([closed = *found] {});
    controllers.erase(found);
    if (controllers.empty()) {
        DispatchQueue::main()->async([] {
            // Checked because setTerminator may install an empty function.
            if (const auto& terminate = terminator()) terminate();
        });
    }
}

}  // namespace qf
