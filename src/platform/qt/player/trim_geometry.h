#pragma once

// The arithmetic of the trimming strip, apart from any widget: where a time
// sits on the strip's track and back, and how far each handle may move.
// Times are the movie's: seconds on the track, exact times in a selection.

#include "video/media/media_time.h"

namespace qf {

// The track spans [left, left + width) pixels for the times [0, duration].
struct TrimTrack {
    double left = 0;
    double width = 0;
    double duration = 0;

    double xForTime(double seconds) const;
    // Clamped into [0, duration].
    double timeForX(double x) const;
};

// A selection [reverse, forward] of a movie of the given duration, in exact
// times (a handle moved by frames stands on a frame's start, which rounded
// seconds miss). The handles stay at least minimumLength apart (one frame),
// inside the movie.
struct TrimSelection {
    media::MediaTime duration = media::MediaTime::zero();
    media::MediaTime minimumLength = media::MediaTime::zero();
    media::MediaTime reverse = media::MediaTime::zero();
    media::MediaTime forward = media::MediaTime::zero();

    // Where the reverse (start) handle goes when moved towards t.
    media::MediaTime reverseFor(const media::MediaTime& t) const;
    // Where the forward (end) handle goes when moved towards t.
    media::MediaTime forwardFor(const media::MediaTime& t) const;
    // Where the play head goes when moved towards t: inside the selection.
    media::MediaTime playHeadFor(const media::MediaTime& t) const;
};

}  // namespace qf
