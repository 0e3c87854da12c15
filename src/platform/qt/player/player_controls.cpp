/*
 * Builds the playback controls as children of the given view and ties them to one Player. The
 * buttons toggle play and pause, and a move of the slider asks the player to seek. setPlayer
 * subscribes to the player's playing state, position and status, and these drive update() and
 * showTime(). update() works out which widgets are enabled and visible from the player's state and
 * the view's flags. showTime() moves the slider with its signals blocked, so valueChanged only
 * ever reports the user's own moves.
 */
#include "platform/qt/player/player_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QWidget>

#include <cmath>

#include "platform/qt/player/play_button.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/player/time_text.h"

namespace qf {
namespace {

constexpr int kBarHeight = 36;
// A time of 2.5 s sits at slider value 2500, and a slider value of 2500 seeks to MediaTime
// 2500/1000.
constexpr int kSliderScale = 1000;  // slider steps per second

}  // namespace

PlayerControls::PlayerControls(QWidget* view)
    : bar_(new QWidget(view)),  // the view owns the widgets
      barButton_(new PlayButton(false, bar_)),
      position_(new QSlider(Qt::Horizontal, bar_)),
      time_(new QLabel(bar_)),
      centreButton_(new PlayButton(true, view)) {
    bar_->setObjectName(QStringLiteral("controlsBar"));
    bar_->setAutoFillBackground(true);
    QPalette palette = bar_->palette();
    // Black at alpha 160 of 255, so the picture shows faintly through behind the white text.
    palette.setColor(QPalette::Window, QColor(0, 0, 0, 160));
    palette.setColor(QPalette::WindowText, Qt::white);
    bar_->setPalette(palette);
    auto* row = new QHBoxLayout(bar_);  // bar_ owns its layout
    row->setContentsMargins(8, 4, 8, 4);
    row->addWidget(barButton_);
    row->addWidget(position_, 1);
    row->addWidget(time_);
    position_->setAccessibleName(QWidget::tr("Position"));
    position_->setFocusPolicy(Qt::StrongFocus);
    time_->setAccessibleName(QWidget::tr("Time"));
    centreButton_->setObjectName(QStringLiteral("centrePlayButton"));

    // Both buttons toggle alike, and each connection lives only as long as its context widget.
    QObject::connect(barButton_, &QAbstractButton::clicked, bar_, [this] { toggle(); });
    QObject::connect(centreButton_, &QAbstractButton::clicked, centreButton_, [this] { toggle(); });
    QObject::connect(position_, &QSlider::valueChanged, bar_, [this](int value) {
        // A move by the user (drag, click or key): the moves that follow
        // playback are made with the slider's signals blocked.
        if (player_) player_->seek(media::MediaTime::make(value, kSliderScale));
    });
    // With no player yet, every control is disabled, and none is visible because pictured_ starts
    // false.
    update();
}

void PlayerControls::setPlayer(std::shared_ptr<Player> player) {
    // The old player's subscriptions are dropped before the new player is taken.
    subscriptions_.clear();
    player_ = std::move(player);
    if (player_) {
        subscriptions_.push_back(player_->playing().observe(
            [this](bool playing) {
                barButton_->setPlaying(playing);
                centreButton_->setPlaying(playing);
                update();
            },
            true));
        subscriptions_.push_back(
            player_->currentTime().observe([this](const media::MediaTime&) { showTime(); }));
        // The movie's length is known once the player is ready, which may
        // come before or after the player's first position.
        subscriptions_.push_back(player_->status().observe(
            [this](PlayerStatus) {
                update();
                showTime();
            },
            true));
    }
    // Without a player this shows 0 / 0 and an empty slider range.
    showTime();
}

void PlayerControls::setStyle(ControlsStyle style) {
    style_ = style;
    update();
}

void PlayerControls::setShown(bool shown) {
    shown_ = shown;
    update();
}

void PlayerControls::setPictured(bool pictured) {
    pictured_ = pictured;
    update();
}

void PlayerControls::setHovered(bool hovered) {
    hovered_ = hovered;
    update();
}

void PlayerControls::toggle() {
    if (!player_) return;
    if (player_->playing().get()) {
        player_->pause();
    } else {
        player_->play();
    }
}

void PlayerControls::layout(const QRect& area) {
    // QRect::bottom() is inclusive: an area at top 0 that is 200 high has bottom 199, so the bar
    // spans y 164 to 199.
    bar_->setGeometry(area.left(), area.bottom() + 1 - kBarHeight, area.width(), kBarHeight);
    const QSize button = centreButton_->sizeHint();
    // Centres the button: with centre (100, 50) and a 48×48 hint, its top left is (76, 26).
    centreButton_->setGeometry(
        QRect(area.center() - QPoint(button.width() / 2, button.height() / 2), button));
    // Keeps both above the view's other children, such as its picture.
    bar_->raise();
    centreButton_->raise();
}

void PlayerControls::update() {
    const bool ready = player_ && player_->status().get() == PlayerStatus::readyToPlay;
    barButton_->setEnabled(ready);
    centreButton_->setEnabled(ready);
    position_->setEnabled(ready);
    const bool playing = player_ && player_->playing().get();
    bar_->setVisible(shown_ && pictured_ && style_ == ControlsStyle::inlineBar);
    // While playing, the round button shows only under the pointer or with focus, so a keyboard
    // user does not lose it mid-tab.
    centreButton_->setVisible(shown_ && pictured_ && ready && style_ == ControlsStyle::minimal &&
                              (!playing || hovered_ || centreButton_->hasFocus()));
}

void PlayerControls::showTime() {
    const double duration = player_ ? player_->currentItem()->duration().seconds() : 0;
    const double now = player_ ? player_->currentTime().get().seconds() : 0;
    const bool known = std::isfinite(duration) && duration > 0;
    const QSignalBlocker quiet(position_);
    // An unknown, infinite or zero duration gives the range 0 to 0. The cast truncates, so 12.3456
    // s gives 12345.
    position_->setRange(0, known ? static_cast<int>(duration * kSliderScale) : 0);
    // Left alone while the user holds the handle, so playback does not pull it from under the
    // pointer.
    if (!position_->isSliderDown()) position_->setValue(static_cast<int>(now * kSliderScale));
    time_->setText(timeText(now) + QStringLiteral(" / ") + timeText(known ? duration : 0));
}

}  // namespace qf
