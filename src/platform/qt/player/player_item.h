#pragma once

// One movie as the player plays it: its description (read from the file on a
// background queue), its status, and the two trim points that bound playback
// and the selection.
//
// Times are the movie's presentation times measured from the container's
// start, the same time base as the exporter's time range (media::Asset time):
// a selection that starts at t exports from the frame the player shows at t.
//
// Threads: an item belongs to the main thread. Every observable below
// notifies on the main thread, on every set (changed or not).

#include <filesystem>
#include <memory>
#include <optional>

#include "platform/core/observable.h"
#include "platform/qt/player/frame_index.h"
#include "platform/qt/player/frame_timing.h"
#include "video/media/asset.h"
#include "video/media/geometry.h"
#include "video/media/media_error.h"
#include "video/media/media_time.h"

namespace qf {

class DispatchQueue;

// The status of an item and of a player.
//  - unknown: still loading;
//  - readyToPlay: the description is read and the engine has opened the movie;
//  - failed: the movie cannot be played (see error()). A ready item becomes
//    failed when the engine later finds its data damaged. Nothing leaves
//    failed, and nothing goes back to unknown.
enum class PlayerStatus { unknown, readyToPlay, failed };

class Player;

// Without a stated frame rate, frames are counted 30 a second.
inline media::MediaTime fallbackFrameDuration() { return media::MediaTime::make(1, 30); }

class PlayerItem : public std::enable_shared_from_this<PlayerItem> {
public:
    // Starts reading the movie's description at once, on reader (a global
    // queue unless given); a file that cannot be read makes the item fail
    // (never a hang). The item becomes ready once a Player has opened it too.
    static std::shared_ptr<PlayerItem> make(std::filesystem::path url,
                                            const std::shared_ptr<DispatchQueue>& reader = nullptr);

    PlayerItem(const PlayerItem&) = delete;
    PlayerItem& operator=(const PlayerItem&) = delete;
    ~PlayerItem();

    const std::filesystem::path& url() const { return url_; }

    const Observable<PlayerStatus>& status() const { return status_; }
    // Why the item failed; none unless the status is failed.
    const std::optional<media::MediaError>& error() const { return error_; }

    // The movie's description; null until it has been read (the status may
    // still be unknown then, while the engine opens the movie).
    const std::shared_ptr<media::Asset>& asset() const { return asset_; }
    // The movie's length; invalid until the description has been read.
    media::MediaTime duration() const;
    // Whether the movie has a video track (false until the description has
    // been read).
    bool hasVideo() const;
    // The first video track as it is shown: upright (rotation applied) and
    // with the pixel aspect applied; 0 × 0 without a video track.
    media::Size presentationSize() const;
    // Clockwise quarter turns (0 to 3) that show the first video track upright.
    int quarterTurns() const;
    // When the first video frame is shown (the video track's start); zero
    // without video.
    media::MediaTime firstFrameTime() const;
    // Where the first video track's frames would start at its nominal rate,
    // from its first frame to the track's end; unknown without video or a
    // stated rate. Frames do not keep to it in most containers (their times
    // are rounded to the time base) nor in a movie of variable rate: see
    // frameIndex().
    FrameGrid frames() const;
    // One frame at that rate, else fallbackFrameDuration().
    media::MediaTime nominalFrameDuration() const;
    // The frames of the first video track as they are, read as they are
    // asked for (a movie whose frame times cannot be read has those of its
    // stated rate); until the description is read, and for a movie without
    // video, 30 a second from the movie's start.
    FrameIndex& frameIndex() { return *frameIndex_; }
    const FrameIndex& frameIndex() const { return *frameIndex_; }

    // The trim points: the selection runs from the reverse playback end time
    // to the forward playback end time, and playback stays between them. Both
    // are invalid until trimming or the code sets them. A set clamps a valid
    // time into [0, duration] once the duration is known, stores it and
    // notifies, exactly as a move of a trim handle does.
    const Observable<media::MediaTime>& reversePlaybackEndTime() const { return reverseEnd_; }
    const Observable<media::MediaTime>& forwardPlaybackEndTime() const { return forwardEnd_; }
    void setReversePlaybackEndTime(media::MediaTime time);
    void setForwardPlaybackEndTime(media::MediaTime time);

private:
    friend class Player;  // reports what the engine finds

    explicit PlayerItem(std::filesystem::path url);
    void startLoading(const std::shared_ptr<DispatchQueue>& reader);
    // Main thread.
    void assetLoaded(std::shared_ptr<media::Asset> asset);
    void engineOpened();
    void fail(media::MediaError error);
    void updateStatus();
    media::MediaTime clamped(media::MediaTime time) const;
    const media::AssetTrack* firstVideoTrack() const;

    std::filesystem::path url_;
    std::shared_ptr<media::Asset> asset_;
    bool engineOpened_ = false;
    std::optional<media::MediaError> error_;
    Observable<PlayerStatus> status_{PlayerStatus::unknown};
    Observable<media::MediaTime> reverseEnd_{media::MediaTime::invalidTime()};
    Observable<media::MediaTime> forwardEnd_{media::MediaTime::invalidTime()};
    std::unique_ptr<FrameIndex> frameIndex_;
};

}  // namespace qf
