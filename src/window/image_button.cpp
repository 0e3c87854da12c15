/*
 * Paints an icon-only tool button that takes focus by tab and click and shows a pointing-hand
 * cursor. setImages stores the two pictures and asks for a repaint, and paintEvent stretches the
 * chosen one over the whole widget, then draws the style's focus frame on top.
 */
#include "window/image_button.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

namespace qf {

ImageButton::ImageButton(QWidget* parent) : QToolButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setImages(const QIcon& normal, const QIcon& pressed) {
    normal_ = normal;
    pressed_ = pressed;
    update();
}

QSize ImageButton::sizeHint() const { return {40, 40}; }

void ImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!isEnabled()) painter.setOpacity(0.6);
    // The pressed picture shows only while the button is down and one was given. Otherwise the
    // normal picture stays.
    const QIcon& shown = isDown() && !pressed_.isNull() ? pressed_ : normal_;
    if (!shown.isNull()) {
        const QPixmap pixmap = shown.pixmap(size(), devicePixelRatioF());
        painter.drawPixmap(QRectF(rect()), pixmap, QRectF(pixmap.rect()));
    }
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

}  // namespace qf
