#include "window/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>

#include <algorithm>
#include <cmath>
#include <optional>

namespace qf {

QRect keepInside(const QRect& frame, const QRect& available) {
    const QSize size = frame.size().boundedTo(available.size());
    const int x =
        std::clamp(frame.left(), available.left(), available.left() + available.width() - size.width());
    const int y =
        std::clamp(frame.top(), available.top(), available.top() + available.height() - size.height());
    return {QPoint(x, y), size};
}

namespace {

// Where a window lies along one axis: its start and its length.
struct Span {
    int start = 0;
    int length = 0;
};

// The span offset from previous's start, cut to the room left in available;
// nothing when that room is less than least.
std::optional<Span> offsetSpan(int previous, int length, int least, int offset, Span available) {
    const int start = previous + offset;
    const int room = available.start + available.length - start;
    if (start < available.start || room < least) return std::nullopt;
    return Span{start, std::min(length, room)};
}

// The room a window may take: for one that keeps its corner, the part of
// the available room from that corner on, while it holds the least size.
QRect roomOf(const WindowRoom& room, QPoint frameCorner) {
    if (!room.keepsCorner || !room.available.contains(frameCorner)) return room.available;
    const QRect fromCorner(frameCorner, room.available.bottomRight());
    const QSize inside = fromCorner.size().shrunkBy(room.frame);
    if (inside.width() < room.minimum.width() || inside.height() < room.minimum.height())
        return room.available;
    return fromCorner;
}

}  // namespace

QRect cascadedFrame(QPoint previous, QSize size, QSize least, int offset, const QRect& available) {
    const QSize fitting = size.boundedTo(available.size());
    const auto x = offsetSpan(previous.x(), fitting.width(), least.width(), offset,
                              {available.left(), available.width()});
    const auto y = offsetSpan(previous.y(), fitting.height(), least.height(), offset,
                              {available.top(), available.height()});
    if (!x && !y) return {available.topLeft(), fitting};
    const QRect pulledBack = keepInside({previous + QPoint(offset, offset), fitting}, available);
    return {x ? x->start : pulledBack.x(), y ? y->start : pulledBack.y(), x ? x->length : pulledBack.width(),
            y ? y->length : pulledBack.height()};
}

QMargins frameMargins(const QWidget& window) {
    const QRect geometry = window.geometry();
    const QRect frame = window.frameGeometry();
    return {geometry.left() - frame.left(), geometry.top() - frame.top(), frame.right() - geometry.right(),
            frame.bottom() - geometry.bottom()};
}

QRect windowGeometryForPicture(QSizeF picture, const WindowRoom& room) {
    const QPoint frameCorner = room.geometry.topLeft() - QPoint(room.frame.left(), room.frame.top());
    const QRect available = roomOf(room, frameCorner);
    const QSize space = available.size().shrunkBy(room.frame).expandedTo(QSize(1, 1));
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

    const QRect frame = keepInside(QRect(frameCorner, size.grownBy(room.frame)), available);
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
