#pragma once

// Renders decoded pictures through a composition layer into the output size:
// the visible part of the source (aspect fill crops the overflow) is scaled
// and turned upright, giving yuv420p frames with square pixels.

#include "video/media/av_types.h"
#include "video/media/frame.h"
#include "video/media/result.h"
#include "video/media/video_composition.h"

namespace qf::media {

class VideoRenderer {
public:
    // layer maps the track's natural frame (display units) onto a canvas of
    // renderSize, which is then stretched to outputWidth × outputHeight.
    VideoRenderer(const AffineTransform& layer, Size naturalSize, Size renderSize, int outputWidth,
                  int outputHeight);

    Result<FramePtr> render(const AVFrame& source);

private:
    struct Crop {
        int left = 0, top = 0, right = 0, bottom = 0;
    };
    Crop cropFor(int pixelWidth, int pixelHeight) const;
    void rotate(const AVFrame& in, AVFrame& out) const;

    AffineTransform toOutput_;  // natural frame → output pixels
    Size naturalSize_;
    int outputWidth_;
    int outputHeight_;
    int quarterTurns_;
    ScaleContextPtr scaler_;
    int scalerKey_[4] = {0, 0, -1, 0};  // source width, height, format, full range
};

}  // namespace qf::media
