/*
 * Paints a flat background and keeps the player's widget centred at the picture's aspect. Any new
 * widget, size or resize goes through placePicture.
 */
#include "window/video_view.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

#include "window/colours.h"

namespace qf {

VideoView::VideoView(QWidget* parent) : QWidget(parent) {
    // paintEvent fills every dirty rect itself, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // The player shows this colour until it has a picture.
    QPalette background = palette();
    background.setColor(QPalette::Window, Colours::videoBackground());
    setPalette(background);
}

void VideoView::setPicture(QWidget* picture) {
    picture_ = picture;
    if (!picture) return;
    picture->setParent(this);
    // Lowered so the view's other children stay above the picture.
    picture->lower();
    placePicture();
}

void VideoView::setPictureSize(QSizeF size) {
    if (size.width() <= 0 || size.height() <= 0) return;
    pictureSize_ = size;
    placePicture();
}

QRect VideoView::pictureGeometry(const QRect& bounds, QSizeF pictureSize) {
    if (pictureSize.width() <= 0 || pictureSize.height() <= 0) return bounds;
    // Example: bounds 1000×500, picture 1920×1080: scaled to 888.9×500, rounded to 889×500, placed
    // at left (1000−889)/2 = 55, top 0.
    const QSizeF fitted = pictureSize.scaled(QSizeF(bounds.size()), Qt::KeepAspectRatio);
    const QSize whole(static_cast<int>(std::lround(fitted.width())),
                      static_cast<int>(std::lround(fitted.height())));
    return {bounds.left() + (bounds.width() - whole.width()) / 2,
            bounds.top() + (bounds.height() - whole.height()) / 2, whole.width(), whole.height()};
}

void VideoView::placePicture() {
    // picture_ is a QPointer, so it reads null once the widget is deleted elsewhere.
    if (picture_) picture_->setGeometry(pictureGeometry(rect(), pictureSize_));
}

void VideoView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
}

void VideoView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePicture();
}

}  // namespace qf
