/*
 * Handles drops and background presses on the main window's content. Drag entry and drop both look
 * up the controller, held weakly, to learn whether the window serves a sharing request. They then
 * run the static helpers over the local-file URLs, and a drop opens the chosen file through the
 * controller. A left press hands the move to the window system before normal handling.
 */
#include "window/main_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWindow>

#include "app/services.h"
#include "platform/core/file_url.h"
#include "window/main_view_controller.h"

namespace qf {
namespace {

// The path's bytes come from the URL's percent-encoding, not from text
// decoded on the way, so a name that is not UTF-8 keeps them.
std::optional<std::filesystem::path> localFile(const QUrl& url) {
    if (!url.isLocalFile()) return std::nullopt;
    return localPathForFileURL(url.toEncoded().toStdString());
}

}  // namespace

MainView::MainView(QWidget* parent) : QWidget(parent) { setAcceptDrops(true); }

// Example: a remote URL followed by an accepted movie file passes because of the second entry. A
// sharer refuses every drag here, though fileToOpen would take any file.
bool MainView::acceptsDrag(const QList<QUrl>& urls, bool isSharer) {
    if (isSharer) return false;
    for (const QUrl& url : urls) {
        const auto file = localFile(url);
        if (file && Services::isAcceptibleFileType(*file)) return true;
    }
    return false;
}

std::optional<std::filesystem::path> MainView::fileToOpen(const QList<QUrl>& urls, bool isSharer) {
    for (const QUrl& url : urls) {
        auto file = localFile(url);
        if (!file) continue;
        // A sharing window takes the first file as it is.
        if (isSharer || Services::isAcceptibleFileType(*file)) return file;
    }
    return std::nullopt;
}

void MainView::dragEnterEvent(QDragEnterEvent* event) {
    // Without a live controller or any URLs, the drag is ignored.
    const auto controller = controller_.lock();
    if (controller && event->mimeData()->hasUrls() &&
        acceptsDrag(event->mimeData()->urls(), controller->isSharer())) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void MainView::dropEvent(QDropEvent* event) {
    const auto controller = controller_.lock();
    const auto file = controller && event->mimeData()->hasUrls()
                          ? fileToOpen(event->mimeData()->urls(), controller->isSharer())
                          : std::nullopt;
    if (!file) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The controller is non-null here, because file is only set when the lock succeeded.
    controller->openVideo(*file, false);
}

void MainView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && window()->windowHandle()) {
        // windowHandle is null until the window has a native handle. In that case the press is
        // only passed on.
        window()->windowHandle()->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}

}  // namespace qf
