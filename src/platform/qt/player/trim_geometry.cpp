#include "platform/qt/player/trim_geometry.h"

#include <algorithm>

namespace qf {

double TrimTrack::xForTime(double seconds) const {
    if (duration <= 0) return left;
    return left + std::clamp(seconds / duration, 0.0, 1.0) * width;
}

double TrimTrack::timeForX(double x) const {
    if (width <= 0) return 0;
    return std::clamp((x - left) / width, 0.0, 1.0) * duration;
}

double TrimSelection::reverseFor(double t) const {
    const double latest = std::max(0.0, forward - minimumLength);
    return std::clamp(t, 0.0, latest);
}

double TrimSelection::forwardFor(double t) const {
    const double earliest = std::min(duration, reverse + minimumLength);
    return std::clamp(t, earliest, duration);
}

double TrimSelection::playHeadFor(double t) const {
    return std::clamp(t, reverse, std::max(reverse, forward));
}

}  // namespace qf
