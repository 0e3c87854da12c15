/*
 * Maps points through affine transforms on row vectors (x' = a·x + c·y + tx, y' = b·x + d·y + ty),
 * chains transforms so the first applies before the second, and inverts them.
 */
#include "video/media/video_composition.h"

namespace qf::media {

Point apply(const AffineTransform& t, Point p) {
    return {t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty};
}

AffineTransform concat(const AffineTransform& f, const AffineTransform& s) {
    return {f.a * s.a + f.b * s.c, f.a * s.b + f.b * s.d,          f.c * s.a + f.d * s.c,
            f.c * s.b + f.d * s.d, f.tx * s.a + f.ty * s.c + s.tx, f.tx * s.b + f.ty * s.d + s.ty};
}

AffineTransform makeTranslation(double tx, double ty) { return {1, 0, 0, 1, tx, ty}; }

AffineTransform scaled(const AffineTransform& t, double sx, double sy) {
    // The scale matrix comes first, so points are scaled before t applies.
    return concat(AffineTransform{sx, 0, 0, sy, 0, 0}, t);
}

AffineTransform invert(const AffineTransform& t) {
    const double det = t.a * t.d - t.b * t.c;
    if (det == 0) {
        return AffineTransform::identity();
    }
    AffineTransform r{t.d / det, -t.b / det, -t.c / det, t.a / det, 0, 0};
    // The original translation, sent through the inverted linear part and negated: a shift by (5,
    // 0) inverts to (−5, 0).
    r.tx = -(r.a * t.tx + r.c * t.ty);
    r.ty = -(r.b * t.tx + r.d * t.ty);
    return r;
}

}  // namespace qf::media
