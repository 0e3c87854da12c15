#pragma once

// What is known of a movie's frames: the stretches of its first video track
// whose frames have been read (media::FrameSpan: every frame that starts
// inside a stretch, at its exact start as the container gives it), and
// lookups that answer from them or say where frames must be read first. A
// list without frames of its own (a movie without video, or one whose
// frames could not be read) answers every lookup from a steady grid.
//
// A frame is on show from its start to the next frame's start (the last
// frame to the movie's end); a time before the first frame shows the first.

#include <optional>
#include <vector>

#include "platform/qt/player/frame_timing.h"
#include "video/media/frame_times.h"
#include "video/media/media_time.h"

namespace qf {

// The answer of a lookup: a frame's start, or none where there is no such
// frame; or, while the frames there are not known, where to read them.
struct FrameLookup {
    std::optional<media::MediaTime> start;
    std::optional<media::MediaTime> missing;  // read around this time, then ask again

    bool known() const { return !missing.has_value(); }
};

class FrameList {
public:
    // Half the length of the stretch a read around a time covers at least.
    static media::MediaTime readReach() { return media::MediaTime::make(1, 1); }

    // Knows no frames yet.
    FrameList() = default;
    // Answers from the grid, always.
    explicit FrameList(FrameGrid grid);

    // Takes in a stretch that was read; it joins the stretches it overlaps
    // or touches.
    void add(media::FrameSpan span);
    bool usesGrid() const { return grid_.has_value(); }

    // The frame shown at t: the last that starts at or before t; the first
    // for a time before it.
    FrameLookup shownAt(const media::MediaTime& t) const;
    // The frame on show at a position the player reports, rounded to the
    // microsecond: the start of that frame may lie half a microsecond after it.
    FrameLookup onShow(const media::MediaTime& position) const;
    // The first frame that starts after t; none after the last frame.
    FrameLookup after(const media::MediaTime& t) const;
    // The last frame that starts before t; none before the first frame.
    FrameLookup before(const media::MediaTime& t) const;
    // The frame whose start lies nearest t (the earlier of two as near).
    FrameLookup nearest(const media::MediaTime& t) const;

private:
    // The stretch that holds t; null when none does.
    const media::FrameSpan* spanAt(const media::MediaTime& t) const;

    std::vector<media::FrameSpan> spans_;  // in order, apart from each other
    std::optional<FrameGrid> grid_;
};

}  // namespace qf
