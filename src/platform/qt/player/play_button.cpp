/*
 * Paints a play or pause glyph itself, either as a round dark overlay button or as a small flat
 * one. It keeps its accessible name and tooltip in step with that state.
 */
#include "platform/qt/player/play_button.h"

#include <QPainter>
#include <QPainterPath>

namespace qf {

PlayButton::PlayButton(bool round, QWidget* parent) : QAbstractButton(parent), round_(round) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Sets the initial accessible name and tooltip.
    setPlaying(false);
}

void PlayButton::setPlaying(bool playing) {
    playing_ = playing;
    // The name, and the tooltip copied from it, name the action a click takes, not the current
    // state.
    setAccessibleName(playing ? tr("Pause") : tr("Play"));
    setToolTip(accessibleName());
    update();
}

QSize PlayButton::sizeHint() const { return round_ ? QSize(56, 56) : QSize(28, 28); }

void PlayButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by 1 so that the 2-pixel focus pen, centred on this edge, stays inside the widget.
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (round_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, isDown() ? 200 : 140));
        painter.drawEllipse(box);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        if (round_) {
            painter.drawEllipse(box);
        } else {
            painter.drawRoundedRect(box, 4, 4);
        }
    }
    // For the 56 × 56 round button the box is 54, so the glyph is 21.6 square.
    const qreal side = std::min(box.width(), box.height()) * (round_ ? 0.4 : 0.55);
    const QRectF glyph(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(255, 255, 255, 100));
    if (playing_) {
        // Two bars of 0.32 each leave a gap of 0.36 of the glyph between them.
        const qreal bar = side * 0.32;
        painter.drawRect(QRectF(glyph.left(), glyph.top(), bar, side));
        painter.drawRect(QRectF(glyph.right() - bar, glyph.top(), bar, side));
    } else {
        QPainterPath triangle;
        triangle.moveTo(glyph.left() + side * 0.1, glyph.top());
        triangle.lineTo(glyph.right(), glyph.center().y());
        triangle.lineTo(glyph.left() + side * 0.1, glyph.bottom());
        triangle.closeSubpath();
        painter.drawPath(triangle);
    }
}

}  // namespace qf
