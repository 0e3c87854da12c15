#pragma once

// The trimming mode's strip, laid over the bottom of the picture: the track
// of the whole movie with the selection between two handles, the play head,
// the selected length, and the Trim and Cancel buttons. Moving a handle sets
// the item's trim point (which notifies) and shows the frame at the cut.

#include <QWidget>

#include <memory>
#include <vector>

#include "platform/core/observable.h"
#include "platform/qt/player/trim_geometry.h"
#include "platform/qt/player/trim_marker.h"

class QAction;
class QLabel;
class QToolButton;

namespace qf {

class Player;

class TrimStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    // The buttons show trim and cancel (which the caller owns and handles).
    TrimStrip(QAction* trim, QAction* cancel, QWidget* parent);

    void setPlayer(std::shared_ptr<Player> player);
    void setButtonsHidden(bool hidden);

    // The selection as the handles show it: an invalid trim point stands at
    // its end of the movie.
    TrimSelection selection() const;
    // Where the track lies in the strip.
    TrimTrack track() const;

    // The moves of the marks (as a drag or a key makes them).
    void moveReverse(double seconds);
    void moveForward(double seconds);
    void movePlayHead(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutContent();
    void refresh();
    void step(const TrimMarker& marker, TrimMarker::Step step);
    void move(TrimMarker::Kind kind, double seconds);
    double frameRate() const;

    std::shared_ptr<Player> player_;
    TrimMarker* reverse_;
    TrimMarker* forward_;
    TrimMarker* playHead_;
    QLabel* length_;
    QToolButton* trimButton_;
    QToolButton* cancelButton_;
    std::vector<Subscription> subscriptions_;  // of the trim points and the play head
};

}  // namespace qf
