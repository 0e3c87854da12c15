/*
 * Builds and reads quarter-turn transforms; the double modulo maps any integer, negatives
 * included, onto 0 to 3.
 */
#include "video/media/geometry.h"

namespace qf::media {

AffineTransform AffineTransform::quarterTurns(int quarterTurns, Size size) {
    switch (((quarterTurns % 4) + 4) % 4) {
    // The translation moves the turned picture back into the positive quadrant: one turn sends (0,
    // 0) to (height, 0).
    case 1: return {0, 1, -1, 0, size.height, 0};
    case 2: return {-1, 0, 0, -1, size.width, size.height};
    case 3: return {0, -1, 1, 0, 0, size.width};
    default: return identity();
    }
}

int clockwiseQuarterTurns(const AffineTransform& transform) {
    const double turns = std::round(transform.angleDegrees() / 90.0);
    return ((static_cast<int>(turns) % 4) + 4) % 4;
}

}  // namespace qf::media
