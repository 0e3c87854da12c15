#include "platform/qt/player/frame_timing.h"

#include <algorithm>
#include <cmath>

namespace qf::frame_timing {
namespace {

// Times that miss a frame's start by less than this count as that start:
// container times are rounded to their time base.
constexpr double kSlack = 1e-6;

double frameIndex(double t, double first, double fps) {
    return std::max(0.0, std::floor((t - first) * fps + kSlack));
}

}  // namespace

double frameStartAtOrBefore(double t, double first, double fps) {
    if (fps <= 0) return t;
    if (t <= first) return first;
    return first + frameIndex(t, first, fps) / fps;
}

double nextFrameStart(double t, double first, double fps) {
    if (fps <= 0) return t;
    return first + (frameIndex(t, first, fps) + 1) / fps;
}

double previousFrameStart(double t, double first, double fps) {
    if (fps <= 0) return t;
    return first + std::max(0.0, frameIndex(t, first, fps) - 1) / fps;
}

}  // namespace qf::frame_timing
