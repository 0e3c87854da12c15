/*
 * Rounds an image's corners by drawing it through an antialiased rounded-rectangle clip onto a
 * transparent canvas of the same pixel size.
 */
#include "window/image_extensions.h"

#include <QPainter>
#include <QPainterPath>

namespace qf {

QImage imageWithCornerRadius(const QImage& image, double radius) {
    if (radius <= 0 || image.isNull()) return image;
    QImage rounded(image.size(), QImage::Format_ARGB32_Premultiplied);
    rounded.setDevicePixelRatio(image.devicePixelRatio());
    rounded.fill(Qt::transparent);
    // These bounds are device-independent, so at ratio 2 a 100 by 100 pixel image gets a 50 by 50
    // rectangle, and radius 8 covers 16 pixels.
    const QRectF bounds(QPointF(0, 0), image.deviceIndependentSize());
    QPainterPath path;
    path.addRoundedRect(bounds, radius, radius);
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(path);
    painter.drawImage(bounds, image);
    return rounded;
}

}  // namespace qf
