/*
 * Places decoded source pictures into the fixed-rate slots of one video range. The constructor
 * fixes the slot grid and counts the slots that begin before the source end. showsAtNextSlot tells
 * whether a picture still belongs to the next slot. place or repeatLast fills that slot and
 * advances lastSlot_, and endAt lowers the slot count once the source is over.
 */
#include "video/media/frame_slots.h"

#include <algorithm>

#include "video/media/av_util.h"

namespace qf::media {
namespace {

// Adds a second reference to the picture's buffers in a new frame, so one handle can go out while
// the other is kept; a libav failure becomes a decodeFailed error.
Result<FramePtr> reference(const AVFrame& picture) {
    FramePtr copy = makeFrame();
    const int rc = av_frame_ref(copy.get(), &picture);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot reference a picture");
    }
    return copy;
}

// Half a tick of the time base, at most 1 ms.
MediaTime roundingTolerance(AVRational timeBase) {
    // Example: a 1/90000 time base gives 1/180000 s, under the cap; a 1/30 base gives 1/60 s, so
    // the 1 ms cap applies.
    const MediaTime millisecond = MediaTime::make(1, 1000);
    // A non-positive base, or a denominator whose double would overflow 32 bits, gives no
    // tolerance.
    if (timeBase.num <= 0 || timeBase.den <= 0 ||
        timeBase.den > std::numeric_limits<std::int32_t>::max() / 2) {
        return MediaTime::zero();
    }
    return minimum(MediaTime::make(timeBase.num, 2 * timeBase.den), millisecond);
}

}  // namespace

FrameSlots::FrameSlots(MediaTime rangeStart, MediaTime sourceStart, MediaTime sourceEnd, AVRational timeBase,
                       AVRational frameDuration)
    : rangeStart_(rangeStart),
      sourceStart_(sourceStart),
      sourceEnd_(sourceEnd),
      tolerance_(roundingTolerance(timeBase)),
      timeBase_(timeBase),
      frameDuration_(frameDuration),
      endSlot_(slotsBefore(sourceEnd)) {}

bool FrameSlots::showsAtNextSlot(std::int64_t ticks) const {
    const MediaTime slotTime =
        sourceStart_ + MediaTime::make((lastSlot_ + 1) * frameDuration_.num, frameDuration_.den);
    // The latest start, in stream ticks, that still counts as on show at the next slot's time.
    std::int64_t latest = timeToStream(slotTime + tolerance_, timeBase_);
    // lastSlot_ + 2 == endSlot_ holds only when the next slot is the last one before a numeric
    // end.
    if (sourceEnd_.isNumeric() && lastSlot_ + 2 == endSlot_) {
        // The range's last slot lasts to its end: the picture on show at the
        // middle of that is the one on show for most of it.
        const std::int64_t slotTicks = timeToStream(slotTime, timeBase_);
        latest = std::max(latest, slotTicks + (timeToStream(sourceEnd_, timeBase_) - slotTicks) / 2);
    }
    return ticks <= latest;
}

std::int64_t FrameSlots::slotsBefore(const MediaTime& end) const {
    if (end.isPositiveInfinity()) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // Taking the tolerance off first leaves out a slot that would begin within rounding of the
    // end. Example: start 0, end 1 s, tolerance 0 and 1/30 frames give 30 slots, 0 to 29.
    const MediaTime span = end - tolerance_ - sourceStart_;
    if (!span.isNumeric() || span.value <= 0) {
        return 0;
    }
    // The slots k with k × frameDuration < span.
    return av_rescale_rnd(span.value, frameDuration_.den,
                          static_cast<std::int64_t>(span.timescale) * frameDuration_.num, AV_ROUND_UP);
}

Result<SampleBuffer> FrameSlots::place(FramePtr picture) {
    // The caller's frame goes out as the sample, and this extra reference stays in lastPicture_
    // for repeatLast.
    Result<FramePtr> kept = reference(*picture);
    if (!kept) {
        return kept.error();
    }
    lastPicture_ = std::move(kept.value());
    return sampleAt(std::move(picture), lastSlot_ + 1);
}

Result<SampleBuffer> FrameSlots::repeatLast() {
    // Needs an earlier place to have set lastPicture_; each repeat hands out a new reference and
    // keeps the stored one.
    Result<FramePtr> again = reference(*lastPicture_);
    if (!again) {
        return again.error();
    }
    return sampleAt(std::move(again.value()), lastSlot_ + 1);
}

void FrameSlots::endAt(std::int64_t endTicks) {
    ended_ = true;
    // Can only lower endSlot_. With no end stamp the count becomes 0, so moreSlots is false from
    // then on.
    endSlot_ =
        std::min(endSlot_, endTicks == AV_NOPTS_VALUE ? 0 : slotsBefore(timeFromStream(endTicks, timeBase_)));
}

SampleBuffer FrameSlots::sampleAt(FramePtr picture, std::int64_t slot) {
    lastSlot_ = slot;
    SampleBuffer sample;
    sample.mediaType = MediaType::video;
    sample.duration = MediaTime::make(frameDuration_.num, frameDuration_.den);
    // The time is taken from the range start, not the source timeline; for example, slot 3 at 1/30
    // is rangeStart + 3/30 s.
    sample.presentationTime = rangeStart_ + MediaTime::make(slot * frameDuration_.num, frameDuration_.den);
    sample.frame = std::move(picture);
    return sample;
}

}  // namespace qf::media
