#pragma once

// A plain coloured widget stacked above its siblings, to see what draws on
// top of the picture.

#include <QColor>
#include <QLabel>
#include <QRect>

namespace qf::test {

inline QLabel* addSolidOverlay(QWidget* parent, const QRect& geometry, const QColor& colour) {
    auto* overlay = new QLabel(parent);  // the parent owns it
    overlay->setAutoFillBackground(true);
    QPalette palette = overlay->palette();
    palette.setColor(QPalette::Window, colour);
    overlay->setPalette(palette);
    overlay->setGeometry(geometry);
    overlay->raise();
    return overlay;
}

}  // namespace qf::test
