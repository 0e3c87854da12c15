#pragma once

// OverlayView: the translucent white panel that shows progress over the
// video (a rounded rectangle, radius 10, white at alpha 0.9). It starts
// hidden. fadeIn() makes it visible at alpha 0 and fades it to 1 over 0.3 s;
// fadeOut() fades it to 0 and then hides it. The latest request wins: a fade
// that a newer one replaced never completes, so a fade-out cannot hide an
// overlay that was faded in again meanwhile. Fades run on the dispatch clock.

#include <QWidget>

#include "window/clock_animation.h"

class QGraphicsOpacityEffect;

namespace qf {

class OverlayView : public QWidget {
    Q_OBJECT

public:
    static constexpr Duration fadeDuration = std::chrono::milliseconds(300);

    explicit OverlayView(QWidget* parent = nullptr);

    // Hides the view; the window's factory calls it once the view is built.
    void awakeFromNib();

    void fadeIn();
    void fadeOut();

    double alphaValue() const;
    void setAlphaValue(double alpha);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fade(double to, std::function<void()> completion);

    QGraphicsOpacityEffect* opacity_;  // owned by this view
    ClockAnimation fade_;
};

}  // namespace qf
