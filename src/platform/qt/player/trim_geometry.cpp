/*
 * Converts between times and x positions on the trim track, and holds the trim points and the play
 * head within the selection's limits.
 */
#include "platform/qt/player/trim_geometry.h"

#include <algorithm>

namespace qf {

using media::MediaTime;

double TrimTrack::xForTime(double seconds) const {
    if (duration <= 0) return left;
    return left + std::clamp(seconds / duration, 0.0, 1.0) * width;
}

double TrimTrack::timeForX(double x) const {
    if (width <= 0) return 0;
    return std::clamp((x - left) / width, 0.0, 1.0) * duration;
}

MediaTime TrimSelection::reverseFor(const MediaTime& t) const {
    // Forward at 10 s with a minimum length of 1 s keeps reverse within 0 to 9 s.
    const MediaTime latest = maximum(MediaTime::zero(), forward - minimumLength);
    return std::clamp(t, MediaTime::zero(), latest);
}

MediaTime TrimSelection::forwardFor(const MediaTime& t) const {
    const MediaTime earliest = minimum(duration, reverse + minimumLength);
    return std::clamp(t, earliest, duration);
}

MediaTime TrimSelection::playHeadFor(const MediaTime& t) const {
    // Should reverse pass forward, the play head is held at reverse.
    return std::clamp(t, reverse, maximum(reverse, forward));
}

}  // namespace qf
