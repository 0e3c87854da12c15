#include "platform/qt/player/frame_timing.h"

#include <algorithm>
#include <limits>

namespace qf {
namespace {

using media::MediaTime;
using Wide = __int128_t;

// Half of the microsecond the player rounds its positions to.
const MediaTime kHalfMicrosecond = MediaTime::make(1, 2'000'000);

// Frame numbers beyond any movie's (two years at 30 a second), which keep
// the reckoning of a start inside 64 bits.
constexpr std::int64_t kMostFrames = std::numeric_limits<std::int32_t>::max();

}  // namespace

FrameGrid::FrameGrid(MediaTime first, MediaTime frameDuration, MediaTime end)
    : first_(first.isNumeric() ? first : MediaTime::zero()), frameDuration_(frameDuration) {
    lastFrame_ = end.isNumeric() && end > first_ ? lastFrameBefore(end, false) : kMostFrames;
}

std::int64_t FrameGrid::frameAt(const MediaTime& t) const {
    return std::min(lastFrameBefore(t, true), lastFrame_);
}

std::int64_t FrameGrid::frameBefore(const MediaTime& t) const {
    return std::min(lastFrameBefore(t, false), lastFrame_);
}

std::int64_t FrameGrid::frameOnShow(const MediaTime& position) const {
    return std::min(lastFrameBefore(position + kHalfMicrosecond, false), lastFrame_);
}

MediaTime FrameGrid::frameStart(std::int64_t frame) const {
    if (!isKnown()) return first_;
    const std::int64_t n = std::clamp<std::int64_t>(frame, 0, kMostFrames);
    return first_ + MediaTime::make(n * frameDuration_.value, frameDuration_.timescale);
}

std::int64_t FrameGrid::lastFrameBefore(const MediaTime& limit, bool atLimit) const {
    if (!isKnown() || !limit.isNumeric()) return 0;
    // The frames between the first's start and the limit, as a fraction
    // with a positive denominator.
    const MediaTime since = limit - first_;
    const Wide numerator = static_cast<Wide>(since.value) * frameDuration_.timescale;
    const Wide denominator = static_cast<Wide>(since.timescale) * frameDuration_.value;
    if (numerator < 0 || (numerator == 0 && !atLimit)) return 0;
    Wide frames = numerator / denominator;
    if (!atLimit && numerator % denominator == 0) --frames;  // that frame starts at the limit
    return static_cast<std::int64_t>(std::min<Wide>(frames, kMostFrames));
}

}  // namespace qf
