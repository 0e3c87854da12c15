#pragma once

// Renders widgets and artwork into images for pixel comparisons.

#include <QIcon>
#include <QImage>
#include <QWidget>

namespace qf::test {

// The widget as it paints itself, at the given device-pixel ratio, over a
// transparent background.
inline QImage render(QWidget& widget, qreal dpr = 1.0) {
    QImage image(widget.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// An icon drawn at a logical size and device-pixel ratio.
inline QImage render(const QIcon& icon, QSize size, qreal dpr = 1.0) {
    return icon.pixmap(size, dpr).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Whether device-pixel row y of a and b holds the same pixels.
inline bool sameRow(const QImage& a, const QImage& b, int y) {
    if (a.width() != b.width()) return false;
    const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    return std::equal(rowA, rowA + a.width(), rowB);
}

}  // namespace qf::test
