#pragma once

// The movable marks of the trimming strip: the two handles that bound the
// selection and the play head. Each is a focusable widget with an accessible
// name and the slider role, whose value (current, minimum and maximum, in
// seconds of the movie) a screen reader reads and sets; the strip decides
// where a drag, a key or a set value moves it.

#include <QWidget>

#include <functional>

namespace qf {

class TrimMarker final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { reverseHandle, forwardHandle, playHead };
    // A key press asks for a step: one frame either way, one second with
    // Shift, or to the far end with Home and End.
    enum class Step { frameBack, frameForward, secondBack, secondForward, home, end };

    TrimMarker(Kind kind, QWidget* strip);

    Kind kind() const { return kind_; }
    // The point of the mark that stands at its time, in its own coordinates.
    int anchor() const;
    // Places the mark so that its anchor stands at x of the strip.
    void placeAt(double x, int top, int height);

    // The mark's time and the range it moves in (seconds), with the step of
    // one frame; a change of the time raises the value-change event.
    void setValue(double seconds, double minimum, double maximum, double step);
    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double step() const { return step_; }

    // Called with the anchor's wanted x in the strip's coordinates.
    std::function<void(double x)> onDrag;
    std::function<void(Step step)> onStep;
    // Called with the time a screen reader asks for (seconds).
    std::function<void(double seconds)> onSet;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Kind kind_;
    double grab_ = 0;  // where the press fell, from the anchor
    bool dragging_ = false;
    double value_ = 0;
    double minimum_ = 0;
    double maximum_ = 0;
    double step_ = 0;
};

// Makes screen readers see the marks as sliders with values (once per process).
void installTrimMarkerAccessibility();

}  // namespace qf
