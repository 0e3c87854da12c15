#pragma once

// Where an arrow key moves a mark of the trimming strip, on the movie's own
// frames: one frame either way, or with Shift to the frame whose start lies
// nearest one second away (so that the same number of frames is crossed
// both ways), always to a frame's exact start, which a trim point keeps for
// the export:
//  - the start handle moves the selection's first frame (the one shown at
//    its start), up to the selection's last frame; before the movie's first
//    frame lies the movie's start;
//  - the end handle moves the selection's last frame (the last that starts
//    before its end), from the selection's first frame on: the end goes to
//    the start of the frame after it, with the movie's last frame to the
//    movie's end;
//  - the play head goes from frame to frame of the selection, from its
//    first frame to its last; End goes to its last frame.

#include <optional>

#include "platform/qt/player/frame_list.h"
#include "platform/qt/player/trim_geometry.h"
#include "platform/qt/player/trim_marker.h"
#include "video/media/media_time.h"

namespace qf {

// Where the play head stands: the target of a seek under way (exact), or
// the position the player reports (rounded to the microsecond).
struct PlayHeadPlace {
    media::MediaTime time;
    bool reported = true;
};

// The mark's new time, or where the frames must be read before it is known.
struct FrameStep {
    std::optional<media::MediaTime> to;
    std::optional<media::MediaTime> missing;
};

// A frame step or a step of a second of the mark (Home and End are no
// frame steps: they go to the movie's ends, except for the play head's End).
FrameStep frameStep(const FrameList& frames, const TrimSelection& selection, TrimMarker::Kind kind,
                    TrimMarker::Step step, const PlayHeadPlace& playHead);

}  // namespace qf
