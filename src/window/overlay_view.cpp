/*
 * Drives the panel's opacity through a graphics opacity effect. fadeIn and fadeOut both go through
 * fade, which animates from the current alpha to a target and then runs a completion. paintEvent
 * draws the panel's rounded shape.
 */
#include "window/overlay_view.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>

namespace qf {

OverlayView::OverlayView(QWidget* parent) : QWidget(parent), opacity_(new QGraphicsOpacityEffect(this)) {
    opacity_->setOpacity(1.0);
    setGraphicsEffect(opacity_);
}

void OverlayView::awakeFromNib() { setVisible(false); }

double OverlayView::alphaValue() const { return opacity_->opacity(); }

void OverlayView::setAlphaValue(double alpha) { opacity_->setOpacity(alpha); }

void OverlayView::fadeIn() {
    setAlphaValue(0.0);
    setVisible(true);
    fade(1.0, [this] { setAlphaValue(1.0); });
}

void OverlayView::fadeOut() {
    fade(0.0, [this] { setVisible(false); });
}

void OverlayView::fade(double to, std::function<void()> completion) {
    // Captured once, so a fade-out begun halfway through a fade-in starts from that partial alpha.
    const double from = alphaValue();
    fade_.start(
        fadeDuration, [this, from, to](double progress) { setAlphaValue(interpolate(from, to, progress)); },
        std::move(completion));
}

void OverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(1, 1, 1, 0.9f));
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
}

}  // namespace qf
