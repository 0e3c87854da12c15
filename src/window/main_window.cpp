#include "window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>

#include <algorithm>
#include <cmath>

namespace qf {

QRect keepInside(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x =
        std::clamp(frame.left(), available.left(), available.left() + available.width() - size.width());
    const int y =
        std::clamp(frame.top(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

QRect windowGeometryForPicture(QSizeF picture, const WindowRoom& room) {
    const QSize space = room.available.size().shrunkBy(room.frame).expandedTo(QSize(1, 1));
    const QSize least = room.minimum.boundedTo(space).expandedTo(QSize(1, 1));
    // The picture at its own size or scaled down into what the window may
    // give the video area at a width; the rest of the window may take more
    // height at a smaller width, so the width found is tried again.
    auto fitted = [&](int besides) {
        const QSizeF videoArea(space.width(), std::max(1, space.height() - besides));
        return picture.width() > videoArea.width() || picture.height() > videoArea.height()
                   ? picture.scaled(videoArea, Qt::KeepAspectRatio)
                   : picture;
    };
    auto widthOf = [&](QSizeF shown) {
        return std::clamp(static_cast<int>(std::lround(shown.width())), least.width(), space.width());
    };
    int besides = room.besidesVideo(widthOf(picture));
    QSizeF shown = fitted(besides);
    for (int tries = 0; tries < 2 && room.besidesVideo(widthOf(shown)) != besides; ++tries) {
        besides = room.besidesVideo(widthOf(shown));
        shown = fitted(besides);
    }
    const QSize size(widthOf(shown), std::clamp(static_cast<int>(std::lround(shown.height())) + besides,
                                                least.height(), space.height()));

    const QPoint frameCorner = room.geometry.topLeft() - QPoint(room.frame.left(), room.frame.top());
    const QRect frame = keepInside(QRect(frameCorner, size.grownBy(room.frame)), room.available);
    return frame.marginsRemoved(room.frame);
}

MainWindow::MainWindow(QWidget* parent) : QWidget(parent) {
    auto* closeAction = new QAction(tr("Close Window"), this);  // owned by this window
    closeAction->setShortcut(QKeySequence::Close);
    connect(closeAction, &QAction::triggered, this, &QWidget::close);
    addAction(closeAction);
}

void MainWindow::closeWithoutAsking() {
    closeConfirmed_ = true;
    close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    const auto delegate = delegate_.lock();
    if (!closeConfirmed_ && delegate && !delegate->windowShouldClose() && !closeConfirmed_) {
        event->ignore();
        return;
    }
    closeConfirmed_ = false;
    event->accept();
    if (willDisappear_) willDisappear_();
    if (delegate) delegate->windowWillClose();
}

}  // namespace qf
