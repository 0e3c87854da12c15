#pragma once

// HourglassButton: the send button, which shows progress inside itself. It
// draws two pictures of the same size: the lower `percent` of its height
// shows the full picture and the rest the empty one, like sand in an
// hourglass (reversed: the full picture in the upper part). Each picture has
// a pressed variant (its name plus "-click") and a second pair is shown
// instead while the pointer is inside and rollover is on. A change of
// `percent` animates for 0.1 s on the dispatch clock, from the value on
// screen, so quick updates neither jump back nor stack.
//
// A click is a press and a release while enabled with no exit in between;
// the release position plays no part. Space and the accessibility press
// action click too. Disabled, the button is drawn at alpha 0.6 and cannot be
// pressed. Assistive technologies read a value from 0 to 100, announced as
// it changes: the fill while rollover is on (the button stops a send under
// way), 0 otherwise.
//
// Threads: GUI thread only.

#include <QAbstractButton>
#include <QIcon>

#include <functional>

#include "window/clock_animation.h"

class QPainter;

namespace qf {

class HourglassButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr Duration animationDuration = std::chrono::milliseconds(100);
    static constexpr double disabledAlpha = 0.6;

    explicit HourglassButton(QWidget* parent = nullptr);

    // Called after each click.
    void setClickHandler(std::function<void()> handler) { clickHandler_ = std::move(handler); }

    // Each name loads its picture and the "-click" variant (a picture that
    // does not exist stays empty and draws nothing).
    void setEmptyImageName(const QString& name);
    void setFullImageName(const QString& name);
    void setEmptyRolloverImageName(const QString& name);
    void setFullRolloverImageName(const QString& name);

    // The stored value; the picture moves to it over animationDuration.
    float percent() const { return percent_; }
    void setPercent(float percent);
    // The value on screen now.
    float displayedPercent() const;

    bool reversed() const { return reversed_; }
    void setReversed(bool reversed);

    // Rollover pictures while the pointer is inside; with immediately false
    // they appear at the next pointer or press change.
    void showRollOver(bool show, bool immediately);
    bool showsRollover() const { return showRollover_; }

    bool isPressed() const { return pressed_; }
    bool isInside() const { return inside_; }
    double alphaValue() const { return isEnabled() ? 1.0 : disabledAlpha; }

    // Chooses the two pictures from the pointer, press and rollover state and
    // redraws.
    void setLayerImages();

    QSize sizeHint() const override;

signals:
    // Each set of the stored value (changed or not).
    void percentChanged(float percent);

public:
    // Draws the hourglass into bounds: the lower percent of the height shows
    // full, the rest empty (swapped and mirrored when reversed). Unclamped:
    // values outside 0 to 1 are cut off by the bounds.
    static void draw(QPainter& painter, const QRectF& bounds, const QIcon& empty, const QIcon& full,
                     double percent, bool reversed);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Pictures {
        QIcon plain;
        QIcon pressed;
    };
    static Pictures load(const QString& name);

    std::function<void()> clickHandler_;
    Pictures empty_, full_, emptyRollover_, fullRollover_;
    QIcon shownEmpty_, shownFull_;
    float percent_ = 0;
    float animationFrom_ = 0;
    ClockAnimation animation_;
    bool reversed_ = false;
    bool showRollover_ = false;
    bool pressed_ = false;
    bool inside_ = false;
};

}  // namespace qf
