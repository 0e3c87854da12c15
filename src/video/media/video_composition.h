#pragma once

// How a reader renders video: the output frame duration (which caps the frame
// rate), the size of the rendered canvas, and for each source track the
// transform that places its pictures (in display units: the track's natural
// size) on the canvas.

#include <vector>

#include "video/media/geometry.h"
#include "video/media/media_time.h"

namespace qf::media {

struct VideoCompositionLayerInstruction {
    int trackID = 0;
    AffineTransform transform;
};

struct VideoCompositionInstruction {
    MediaTimeRange timeRange;
    std::vector<VideoCompositionLayerInstruction> layerInstructions;
};

struct VideoComposition {
    MediaTime frameDuration = MediaTime::make(1, 30);
    Size renderSize;
    std::vector<VideoCompositionInstruction> instructions;
};

// Point mapping and composition of transforms: concat(first, second) applies
// `first`, then `second`.
struct Point {
    double x = 0;
    double y = 0;
};
Point apply(const AffineTransform& t, Point p);
AffineTransform concat(const AffineTransform& first, const AffineTransform& second);
AffineTransform makeTranslation(double tx, double ty);
AffineTransform scaled(const AffineTransform& t, double sx, double sy);  // scale, then t
// The inverse; identity when the transform is singular.
AffineTransform invert(const AffineTransform& t);

}  // namespace qf::media
