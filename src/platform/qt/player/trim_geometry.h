#pragma once

// The arithmetic of the trimming strip, apart from any widget: where a time
// sits on the strip's track and back, and how far each handle may move.
// Times are seconds of the movie.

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

// A selection [reverse, forward] of a movie of the given duration. The
// handles stay at least minimumLength apart (one frame), inside the movie.
struct TrimSelection {
    double duration = 0;
    double minimumLength = 0;
    double reverse = 0;
    double forward = 0;

    // Where the reverse (start) handle goes when moved towards t.
    double reverseFor(double t) const;
    // Where the forward (end) handle goes when moved towards t.
    double forwardFor(double t) const;
    // Where the play head goes when moved towards t: inside the selection.
    double playHeadFor(double t) const;
};

}  // namespace qf
