#include "video/media/frame_slots.h"

#include <algorithm>

namespace qf::media {
namespace {

Result<FramePtr> reference(const AVFrame& picture) {
    FramePtr copy = makeFrame();
    const int rc = av_frame_ref(copy.get(), &picture);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot reference a picture");
    }
    return copy;
}

}  // namespace

FrameSlots::FrameSlots(MediaTime rangeStart, std::int64_t startTicks, AVRational timeBase,
                       AVRational frameDuration)
    : rangeStart_(rangeStart), startTicks_(startTicks), timeBase_(timeBase), frameDuration_(frameDuration) {}

std::int64_t FrameSlots::slotOf(std::int64_t ticks) const {
    return av_rescale_q_rnd(ticks - startTicks_, timeBase_, frameDuration_,
                            static_cast<AVRounding>(AV_ROUND_NEAR_INF));
}

Result<SampleBuffer> FrameSlots::place(FramePtr picture, std::int64_t slot) {
    Result<FramePtr> kept = reference(*picture);
    if (!kept) {
        return kept.error();
    }
    lastPicture_ = std::move(kept.value());
    return sampleAt(std::move(picture), slot);
}

Result<SampleBuffer> FrameSlots::repeatLast() {
    Result<FramePtr> again = reference(*lastPicture_);
    if (!again) {
        return again.error();
    }
    return sampleAt(std::move(again.value()), lastSlot_ + 1);
}

void FrameSlots::endAt(std::int64_t endTicks) {
    endSlot_ = endTicks == AV_NOPTS_VALUE ? 0 : std::max<std::int64_t>(0, slotOf(endTicks));
}

SampleBuffer FrameSlots::sampleAt(FramePtr picture, std::int64_t slot) {
    lastSlot_ = slot;
    SampleBuffer sample;
    sample.mediaType = MediaType::video;
    sample.duration = MediaTime::make(frameDuration_.num, frameDuration_.den);
    sample.presentationTime = rangeStart_ + MediaTime::make(slot * frameDuration_.num, frameDuration_.den);
    sample.frame = std::move(picture);
    return sample;
}

}  // namespace qf::media
