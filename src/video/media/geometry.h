#pragma once

// Sizes and 2-D affine transforms in the platform's convention: a point
// (x, y) maps to (a·x + c·y + tx, b·x + d·y + ty), with y growing downwards,
// so a transform whose angle atan2(b, a) is +90° turns a picture a quarter
// turn clockwise.

#include <cmath>

namespace qf::media {

struct Size {
    double width = 0;
    double height = 0;
};

struct AffineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    static AffineTransform identity() { return {}; }
    // A turn of `quarterTurns` × 90° clockwise that keeps a picture of the
    // given size in the positive quadrant.
    static AffineTransform quarterTurns(int quarterTurns, Size size);

    // atan2(b, a) in degrees.
    double angleDegrees() const { return std::atan2(b, a) * 180.0 / 3.14159265358979323846; }
};

// The number of clockwise quarter turns (0 to 3) of a transform whose angle is
// a multiple of 90°; other angles round to the nearest quarter turn.
int clockwiseQuarterTurns(const AffineTransform& transform);

}  // namespace qf::media
