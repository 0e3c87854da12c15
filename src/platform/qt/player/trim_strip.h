#pragma once

// The trimming mode's strip, laid over the bottom of the picture: a
// play/pause button, the track of the whole movie (its pictures along it,
// asked for once the movie's first picture is on show) with the selection
// between two
// handles, the play head, the selected length, and the Trim and Cancel
// buttons. Moving a handle sets the item's trim point (which notifies) and
// shows the frame at the cut. A screen reader reads and sets the handles'
// and the play head's times and hears the selected length change.

#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/core/observable.h"
#include "platform/qt/player/strip_thumbnails.h"
#include "platform/qt/player/trim_geometry.h"
#include "platform/qt/player/trim_marker.h"

class QAction;
class QToolButton;

namespace qf {

class PlayButton;
class Player;
class ValueLabel;

class TrimStrip final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 56;

    // The buttons show trim and cancel (which the caller owns and handles).
    TrimStrip(QAction* trim, QAction* cancel, QWidget* parent);

    void setPlayer(std::shared_ptr<Player> player);
    void setButtonsHidden(bool hidden);
    // Whether the player's first picture is on show: the movie's pictures
    // along the track are asked for only then (and while the strip shows),
    // so that they never hold it up. A new player takes it back.
    void setPictureShown(bool shown);

    // Called when the play/pause button is pressed.
    std::function<void()> onPlayPause;
    // Called when the user moves a mark: a key's step, a drag, a screen
    // reader's set or a press on the track.
    std::function<void()> onUserMove;

    // The movie's pictures along the track.
    const StripThumbnails& thumbnails() const { return thumbnails_; }

    // The selection as the handles show it: an invalid trim point stands at
    // its end of the movie.
    TrimSelection selection() const;
    // Where the track lies in the strip.
    TrimTrack track() const;

    // The moves of the marks (as a drag or a key makes them), to seconds
    // (rounded to the microsecond) or to an exact time.
    void moveReverse(double seconds);
    void moveForward(double seconds);
    void movePlayHead(double seconds);
    void moveReverse(const media::MediaTime& time);
    void moveForward(const media::MediaTime& time);
    void movePlayHead(const media::MediaTime& time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutContent();
    void refresh();
    void updatePlayButton();
    void requestThumbnails();
    void readFramesAhead();
    struct PendingStep {
        TrimMarker::Kind kind;
        TrimMarker::Step step;
    };
    // A key's step, on the movie's own frames (frame_steps.h). Steps are
    // taken in the order of the presses; one whose frames are not known yet
    // waits for them to be read, and the presses after it wait with it.
    void step(TrimMarker::Kind kind, TrimMarker::Step step);
    void takeSteps();
    void userMoves();
    void move(TrimMarker::Kind kind, const media::MediaTime& time);
    // Moves a mark to a time that keeps the selection whole (no clamping).
    void place(TrimMarker::Kind kind, const media::MediaTime& time);
    // Moves the player's position; the play head steps on from there while
    // the seek is under way.
    void seek(const media::MediaTime& time);
    // One frame at the movie's stated rate (else a 30th of a second).
    media::MediaTime nominalFrameDuration() const;

    std::shared_ptr<Player> player_;
    PlayButton* playButton_;
    TrimMarker* reverse_;
    TrimMarker* forward_;
    TrimMarker* playHead_;
    ValueLabel* length_;
    QToolButton* trimButton_;
    QToolButton* cancelButton_;
    StripThumbnails thumbnails_;
    int thumbnailPlaces_ = 0;  // asked for
    bool pictureShown_ = false;
    bool framesAhead_ = false;                       // the frames around the play head asked for
    std::optional<media::MediaTime> playHeadGoal_;   // the target of the strip's seek under way
    std::uint64_t seeks_ = 0;                        // the strip's seeks so far
    std::deque<PendingStep> steps_;                  // presses not yet taken
    std::optional<media::MediaTime> framesAwaited_;  // where frames are being read for the first of them
    std::vector<Subscription> subscriptions_;        // of the player's values
};

}  // namespace qf
