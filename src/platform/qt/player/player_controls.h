#pragma once

// The playback controls of a PlayerView, in its two styles: the inline bar
// (play/pause, position slider, time) along the bottom, or the minimal round
// play/pause button in the middle, shown while paused or under the pointer.
// The widgets are children of the view, laid out by it.

#include <QRect>

#include <memory>
#include <vector>

#include "platform/core/observable.h"
#include "platform/qt/player/player_view.h"

class QLabel;
class QSlider;
class QWidget;

namespace qf {

class Player;
class PlayButton;

class PlayerControls {
public:
    explicit PlayerControls(QWidget* view);

    void setPlayer(std::shared_ptr<Player> player);
    void setStyle(ControlsStyle style);
    // Hidden while the view trims.
    void setShown(bool shown);
    // Hidden until the view shows the player's picture.
    void setPictured(bool pictured);
    void setHovered(bool hovered);
    void layout(const QRect& area);
    // Plays or pauses.
    void toggle();

private:
    void update();
    void showTime();

    std::shared_ptr<Player> player_;
    QWidget* bar_;
    PlayButton* barButton_;
    QSlider* position_;
    QLabel* time_;
    PlayButton* centreButton_;
    ControlsStyle style_ = ControlsStyle::inlineBar;
    bool shown_ = true;
    bool pictured_ = false;
    bool hovered_ = false;
    std::vector<Subscription> subscriptions_;  // of the player's values
};

}  // namespace qf
