#pragma once

// The video output's timeline at the composition's frame rate: slot k shows
// at the range start plus k frame durations and lasts one frame duration.
// Pictures take rising slots; a slot no source picture reaches shows the last
// picture again, so the output runs at a constant rate through gaps in the
// source and sources slower than the composition, up to the source's end.

#include <cstdint>

#include "video/media/av_types.h"
#include "video/media/frame.h"
#include "video/media/result.h"
#include "video/media/sample_buffer.h"

namespace qf::media {

class FrameSlots {
public:
    FrameSlots() = default;
    // Slot 0 is at `rangeStart`, which is `startTicks` in the source's
    // `timeBase`; slots are `frameDuration` apart.
    FrameSlots(MediaTime rangeStart, std::int64_t startTicks, AVRational timeBase, AVRational frameDuration);

    // The slot nearest to a source time in stream ticks.
    std::int64_t slotOf(std::int64_t ticks) const;
    // Whether a picture has taken a slot yet.
    bool started() const { return lastSlot_ >= 0; }
    std::int64_t lastSlot() const { return lastSlot_; }
    // Whether slots between the last picture and `slot` have no picture.
    bool gapBefore(std::int64_t slot) const { return started() && slot > lastSlot_ + 1; }

    // The rendered picture as the sample of `slot`; it is kept to fill later gaps.
    Result<SampleBuffer> place(FramePtr picture, std::int64_t slot);
    // The last picture again, in the next slot.
    Result<SampleBuffer> repeatLast();

    // The source is over at `endTicks` (AV_NOPTS_VALUE: nothing of it showed).
    void endAt(std::int64_t endTicks);
    bool ended() const { return endSlot_ >= 0; }
    // Whether a slot before the end still waits for the last picture.
    bool unfilled() const { return started() && lastSlot_ + 1 < endSlot_; }

private:
    SampleBuffer sampleAt(FramePtr picture, std::int64_t slot);

    MediaTime rangeStart_ = MediaTime::zero();
    std::int64_t startTicks_ = 0;
    AVRational timeBase_{1, 1};
    AVRational frameDuration_{1, 30};
    FramePtr lastPicture_;
    std::int64_t lastSlot_ = -1;
    std::int64_t endSlot_ = -1;
};

}  // namespace qf::media
