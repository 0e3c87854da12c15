/*
 * Fills the control bar with a vertical gradient between two named colours, sized to the bar's
 * height at each paint.
 */
#include "window/controls_view.h"

#include <QPainter>

#include "window/colours.h"

namespace qf {

// The fill covers the whole bar, so Qt need not erase it first.
ControlsView::ControlsView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

QLinearGradient ControlsView::gradient() const {
    QLinearGradient gradient(QPointF(0, 0), QPointF(0, height()));
    gradient.setColorAt(0, Colours::controlsStart());
    gradient.setColorAt(1, Colours::controlsEnd());
    return gradient;
}

void ControlsView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), gradient());
}

}  // namespace qf
