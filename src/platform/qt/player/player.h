#pragma once

// The playback engine of one item, over libmpv: one mpv core per player.
// It opens the item's movie paused, decodes with FFmpeg, keeps sound and
// picture in step and seeks exactly. Sound goes to the desktop's default
// output; without an audio device the player plays silently instead of
// failing. A PlayerView shows its picture.
//
// Threads: a player belongs to the main thread; every call below is made
// there, and every observable notifies there. The engine's events are read on
// the main queue (see player.cpp).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/observable.h"
#include "platform/qt/player/player_item.h"
#include "video/media/media_error.h"
#include "video/media/media_time.h"

struct mpv_handle;
struct mpv_event;
struct mpv_event_log_message;
struct mpv_event_property;

namespace qf {

class VideoOutput;

class Player : public std::enable_shared_from_this<Player> {
public:
    // When the movie's tracks start once the engine has opened it:
    //  - atOnce: its pictures go to the renderer attached by then, else
    //    nowhere until one attaches (which then restarts the video);
    //  - withRenderer: they wait for startVideo(), so that the engine can
    //    open the movie while its view is still being made.
    enum class VideoStart { atOnce, withRenderer };

    // Starts the engine and opens item (paused). A player that cannot start
    // its engine fails at once, and so does its item.
    static std::shared_ptr<Player> make(std::shared_ptr<PlayerItem> item,
                                        VideoStart videoStart = VideoStart::atOnce);

    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;
    ~Player();

    const std::shared_ptr<PlayerItem>& currentItem() const { return item_; }

    // unknown while the item loads, readyToPlay once the item is ready, failed
    // when the engine cannot start or the item fails (error() says why).
    const Observable<PlayerStatus>& status() const { return status_; }
    const std::optional<media::MediaError>& error() const { return error_; }

    // Plays from the current time; at the forward trim point (or the end)
    // playback pauses on the last frame. Playing from there (or from the
    // last frame that starts before the forward trim point), or from before
    // the reverse trim point, starts at the reverse trim point.
    void play();
    void pause();
    // True while playing (rate 1), false while paused.
    const Observable<bool>& playing() const { return playing_; }

    // Lets the tracks of a player made withRenderer start (its view calls it
    // once its renderer is attached, or could not be); nothing otherwise.
    void startVideo();

    // Silences the sound (the picture plays on).
    void setMuted(bool muted);
    bool isMuted() const { return muted_; }

    using SeekCompletion = std::function<void(bool finished)>;
    // Moves to time, clamped into the movie. Paused, the picture afterwards is
    // the frame shown at time (the last frame that starts at or before it),
    // the frame an export starting at time begins with. The completion runs
    // on the main queue: finished true once that frame is up, false when a
    // later seek took over or the player failed or went away.
    void seek(media::MediaTime time, SeekCompletion completion = {});

    // The playback position (the frame on show is the one shown at it); zero
    // when the movie opens; notifies as playback moves and after seeks.
    const Observable<media::MediaTime>& currentTime() const { return currentTime_; }

    // What the engine counted since the movie opened, for measurements.
    struct Statistics {
        std::int64_t droppedFrames = 0;         // frames the output dropped to keep in step
        std::int64_t decoderDroppedFrames = 0;  // frames the decoder skipped
        std::int64_t delayedFrames = 0;         // frames shown late
        // How the player moved for its seeks: commands that seek the engine
        // (decoding from a key frame), and steps forward that decode on.
        std::int64_t engineSeeks = 0;
        std::int64_t forwardSteps = 0;
        // Restarts of the video that moved it onto a renderer attached after
        // it had started.
        std::int64_t videoRestarts = 0;
    };
    Statistics statistics() const;
    // The engine has opened the movie and waits for startVideo().
    bool waitsToStartVideo() const;

private:
    friend class VideoOutput;  // attaches a renderer to the engine
    struct Engine;
    struct SeekState;

    explicit Player(std::shared_ptr<PlayerItem> item);
    void start(VideoStart videoStart);
    mpv_handle* handle() const;

    // The engine's events, read on the main queue (player_events.cpp).
    void drainEvents();
    void handleEvent(const mpv_event& event);
    void handleLog(const mpv_event_log_message& message);
    void handleProperty(const mpv_event_property& property, std::uint64_t which);
    void openWhenKnown();
    // How far the item's times lie after the engine's (seconds).
    double engineOffset() const;

    // Seeks (player_events.cpp); exactPicture asks for the frame shown at
    // the target when the player is paused.
    void seekTo(media::MediaTime time, SeekCompletion completion, bool exactPicture);
    void issueSeek();
    // Whether a paused player, settled on a frame, reaches the seek's
    // target by decoding on to the next frame (see SeekState).
    bool stepsOnToTarget() const;
    void stepForward();
    // The engine's clock moved during a step forward.
    void steppedTo(double engineShown);
    // The engine came to rest, paused, on the frame at that time.
    void cameToRest(double engineShown);
    double reckonedFrameStart() const;
    void sendSeekCommand(const char** command, int stage);
    void playbackRestarted();
    // The engine reports the time of the frame on show after a seek; a
    // second call once the movie's frames there have been read.
    void frameShown(double engineShown, bool framesRead = false);
    void finishSeek(bool finished);
    void stopAtForwardEnd();

    void setPaused(bool paused);
    // Whether the frame on show is the last that starts before end (or
    // the position is past it): playing on would show no other frame.
    bool showsLastFrameBefore(const media::MediaTime& end) const;
    void fail(media::MediaError error);
    void itemStatusChanged(PlayerStatus status);

    // A VideoOutput's renderer takes the pictures from its attachment on;
    // with outputTurnsPicture the engine leaves them unturned.
    void videoOutputAttached(bool outputTurnsPicture);
    void moveVideoToRenderer();
    // Turns the movie's video track on again, with the picture where it was.
    void turnVideoOn();
    // Around the freeing of the renderer: pictures go nowhere afterwards.
    void videoOutputDetaching();
    void videoOutputDetached();

    std::shared_ptr<PlayerItem> item_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<SeekState> seek_;
    Subscription itemStatus_;
    bool muted_ = false;
    std::optional<media::MediaError> error_;
    Observable<PlayerStatus> status_{PlayerStatus::unknown};
    Observable<bool> playing_{false};
    Observable<media::MediaTime> currentTime_{media::MediaTime::zero()};
};

}  // namespace qf
