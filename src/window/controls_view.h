#pragma once

// ControlsView: the bar that holds the window's controls, a vertical
// gradient from Colours::controlsStart() at the top to controlsEnd() at the
// bottom, always drawn over the whole bar.

#include <QLinearGradient>
#include <QWidget>

namespace qf {

class ControlsView : public QWidget {
    Q_OBJECT

public:
    explicit ControlsView(QWidget* parent = nullptr);

    // In the bar's coordinates, for its current height.
    QLinearGradient gradient() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace qf
