#pragma once

// Where the frames of a movie with a steady frame rate start, exactly: frame
// n (counted from 0) starts at first + n × the frame's duration, up to the
// end of the track. The arithmetic is done on rational times, never on
// rounded seconds: a frame of 29.97 a second lasts 1001/30000 s, and the
// start of a frame rounded to the microsecond may lie before that frame.

#include <cstdint>

#include "video/media/media_time.h"

namespace qf {

class FrameGrid {
public:
    // A grid whose frames are not known (no stated rate).
    FrameGrid() = default;
    // frameDuration that is not a positive number leaves the grid unknown;
    // without an end after first the frames go on for ever.
    FrameGrid(media::MediaTime first, media::MediaTime frameDuration,
              media::MediaTime end = media::MediaTime::invalidTime());

    bool isKnown() const { return frameDuration_.isNumeric() && frameDuration_.value > 0; }
    const media::MediaTime& frameDuration() const { return frameDuration_; }
    // The last frame: the last that starts before the end.
    std::int64_t lastFrame() const { return lastFrame_; }

    // The frame shown at t: the last that starts at or before t; the first
    // (0) for any t before it, the last for any t after it.
    std::int64_t frameAt(const media::MediaTime& t) const;
    // The last frame that starts before t, the last one a range ending at t
    // holds; the first (0) when none does.
    std::int64_t frameBefore(const media::MediaTime& t) const;
    // The frame on show at a position the player reports. Positions are
    // rounded to the microsecond, so the start of the frame on show may lie
    // up to half a microsecond after the position.
    std::int64_t frameOnShow(const media::MediaTime& position) const;

    // Where frame n starts; n may lie past the last frame (the start of
    // frame n is then where it would start).
    media::MediaTime frameStart(std::int64_t frame) const;

private:
    // The last frame whose start lies before limit (or at it, with atLimit),
    // counting on past the last frame.
    std::int64_t lastFrameBefore(const media::MediaTime& limit, bool atLimit) const;

    media::MediaTime first_ = media::MediaTime::zero();
    media::MediaTime frameDuration_ = media::MediaTime::invalidTime();
    std::int64_t lastFrame_ = 0;
};

}  // namespace qf
