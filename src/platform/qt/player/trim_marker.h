#pragma once

// The movable marks of the trimming strip: the two handles that bound the
// selection and the play head. Each is a focusable widget with an accessible
// name and the slider role; the strip decides where a drag or a key moves it.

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

    // Called with the anchor's wanted x in the strip's coordinates.
    std::function<void(double x)> onDrag;
    std::function<void(Step step)> onStep;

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
};

// Makes screen readers see the marks as sliders (once per process).
void installTrimMarkerAccessibility();

}  // namespace qf
