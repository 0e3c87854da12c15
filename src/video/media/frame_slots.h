#pragma once

// The video output's timeline at the composition's frame rate: slot k shows
// at the range start plus k frame durations and lasts one frame duration.
// Each slot shows the source picture on show at its time: the last one that
// starts at or before it (the first picture, before any starts). A picture
// that no slot's time falls in is left out (the rate cap), and one on show
// at several slots' times is repeated, so the output runs at a constant rate
// through gaps in the source and sources slower than the composition, up to
// the source's end. The last slot of a range with an end lasts to that end
// and shows the picture on show for most of it (at its middle): where the
// composition's rate is below the source's, its time may fall before the
// start of the range's last picture, which is the one the range ends with.

#include <cstdint>
#include <limits>

#include "video/media/av_types.h"
#include "video/media/frame.h"
#include "video/media/result.h"
#include "video/media/sample_buffer.h"

namespace qf::media {

class FrameSlots {
public:
    FrameSlots() = default;
    // Slot 0 is at `rangeStart`, which is `sourceStart` in the source's
    // timeline (ticks of `timeBase`); slots are `frameDuration` apart, each
    // that begins before `sourceEnd` (+∞: all).
    FrameSlots(MediaTime rangeStart, MediaTime sourceStart, MediaTime sourceEnd, AVRational timeBase,
               AVRational frameDuration);

    // Whether a source picture starting at `ticks` is on show at the next
    // slot's time. Containers round times to their ticks, so a picture
    // stamped within half a tick after it counts (within 1 ms where ticks
    // are coarser: such ticks count frames, they do not round a clock).
    // The range's last slot takes the picture on show at the middle of what
    // is left of the range at its time.
    bool showsAtNextSlot(std::int64_t ticks) const;
    // Whether a picture has taken a slot yet.
    bool started() const { return lastSlot_ >= 0; }
    // Whether the next slot begins before the end: the range's, or once the
    // source is over, the end of its last picture. Times within the rounding
    // of a tick count as the same.
    bool moreSlots() const { return lastSlot_ + 1 < endSlot_; }

    // The rendered picture as the sample of the next slot; it is kept for
    // the slots after it that it is on show at too.
    Result<SampleBuffer> place(FramePtr picture);
    // The last picture again, in the next slot.
    Result<SampleBuffer> repeatLast();

    // The source is over at `endTicks` (AV_NOPTS_VALUE: nothing of it showed).
    void endAt(std::int64_t endTicks);
    bool ended() const { return ended_; }

private:
    // How many slots begin before `end`, a time in the source's timeline.
    std::int64_t slotsBefore(const MediaTime& end) const;
    SampleBuffer sampleAt(FramePtr picture, std::int64_t slot);

    MediaTime rangeStart_ = MediaTime::zero();
    MediaTime sourceStart_ = MediaTime::zero();
    MediaTime sourceEnd_ = MediaTime::positiveInfinityTime();
    MediaTime tolerance_ = MediaTime::zero();
    AVRational timeBase_{1, 1};
    AVRational frameDuration_{1, 30};
    FramePtr lastPicture_;
    std::int64_t lastSlot_ = -1;
    std::int64_t endSlot_ = std::numeric_limits<std::int64_t>::max();
    bool ended_ = false;
};

}  // namespace qf::media
