/*
 * Renders one decoded picture into an output frame through the composition layer. The constructor
 * folds the layer and the stretch from canvas to output into toOutput_ and works out the quarter
 * turns once. render asks cropFor which source pixels land inside the output, crops a new
 * reference to them, scales that with a cached libswscale context, then has rotate turn the planes
 * upright. The scaler is rebuilt only when the source's size, format or range changes. Each frame
 * comes out yuv420p, limited range, with square pixels.
 */
#include "video/media/video_renderer.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/cpu.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include "video/media/av_util.h"

namespace qf::media {
namespace {

// The scaler's destination and every allocated frame use this format, and rotate relies on its
// three planes with chroma halved both ways.
constexpr AVPixelFormat kOutputFormat = AV_PIX_FMT_YUV420P;

Result<FramePtr> allocate(int width, int height) {
    FramePtr frame = makeFrame();
    frame->format = kOutputFormat;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose the buffer alignment, so linesize may be wider than width.
    const int rc = av_frame_get_buffer(frame.get(), 0);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot allocate a picture");
    }
    return frame;
}

}  // namespace

VideoRenderer::VideoRenderer(const AffineTransform& layer, Size naturalSize, Size renderSize, int outputWidth,
                             int outputHeight)
    : naturalSize_(naturalSize), outputWidth_(outputWidth), outputHeight_(outputHeight) {
    // Canvas-to-output stretch, e.g. a 640-wide canvas into a 1280-wide output gives sx = 2; a
    // canvas side of zero or less leaves that axis unscaled.
    const double sx = renderSize.width > 0 ? outputWidth / renderSize.width : 1.0;
    const double sy = renderSize.height > 0 ? outputHeight / renderSize.height : 1.0;
    toOutput_ = concat(layer, AffineTransform{sx, 0, 0, sy, 0, 0});
    // An odd count makes render scale to the swapped size; rotate acts on 1 to 3 and copies for
    // any other value.
    quarterTurns_ = clockwiseQuarterTurns(toOutput_);
}

// Maps the output corners back through the inverse transform, converts display units to pixels and
// returns margins rather than a rectangle. Example: natural width 1920 units, 1440 pixels gives
// 1.333 units a pixel; corners at x 240 and 1680 give pixels 180 and 1260, so left 180 and right
// 1440 − 1260 = 180.
VideoRenderer::Crop VideoRenderer::cropFor(int pixelWidth, int pixelHeight) const {
    // The output rectangle seen from the source, in display units, then pixels.
    const AffineTransform back = invert(toOutput_);
    const Point p0 = apply(back, {0, 0});
    const Point p1 = apply(back, {static_cast<double>(outputWidth_), static_cast<double>(outputHeight_)});
    const double unitsPerPixel = naturalSize_.width > 0 ? naturalSize_.width / pixelWidth : 1.0;
    const double unitsPerRow = naturalSize_.height > 0 ? naturalSize_.height / pixelHeight : 1.0;
    // Rounds to the nearest pixel, then keeps it within 0..limit.
    auto clampTo = [](double v, int limit) { return std::clamp(static_cast<int>(std::lround(v)), 0, limit); };
    const int left = clampTo(std::min(p0.x, p1.x) / unitsPerPixel, pixelWidth);
    const int right = clampTo(std::max(p0.x, p1.x) / unitsPerPixel, pixelWidth);
    const int top = clampTo(std::min(p0.y, p1.y) / unitsPerRow, pixelHeight);
    const int bottom = clampTo(std::max(p0.y, p1.y) / unitsPerRow, pixelHeight);
    // A visible region under two pixels either way gives no crop, so the whole picture is scaled.
    if (right - left < 2 || bottom - top < 2) {
        return {};
    }
    return {left, top, pixelWidth - right, pixelHeight - bottom};
}

Result<FramePtr> VideoRenderer::render(const AVFrame& source) {
    const Crop crop = cropFor(source.width, source.height);
    FramePtr cropped = makeFrame();
    // The new reference shares the source's buffers but has its own fields, so the cropping and
    // format rewrites below leave the caller's frame untouched.
    int rc = av_frame_ref(cropped.get(), &source);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot reference a picture");
    }
    cropped->crop_left = static_cast<std::size_t>(crop.left);
    cropped->crop_right = static_cast<std::size_t>(crop.right);
    cropped->crop_top = static_cast<std::size_t>(crop.top);
    cropped->crop_bottom = static_cast<std::size_t>(crop.bottom);
    // Unaligned cropping keeps the exact left edge instead of moving the data pointers to an
    // aligned offset.
    rc = av_frame_apply_cropping(cropped.get(), AV_FRAME_CROP_UNALIGNED);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot crop a picture");
    }

    // Scaling comes before rotation, so odd turns scale to the swapped shape, e.g. a 720 × 1280
    // output with one turn is scaled to 1280 × 720 and rotated back.
    const bool sideways = (quarterTurns_ % 2) != 0;
    const int scaledWidth = sideways ? outputHeight_ : outputWidth_;
    const int scaledHeight = sideways ? outputWidth_ : outputHeight_;
    bool fullRange = cropped->color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat sourceFormat =
        withoutFullRange(static_cast<AVPixelFormat>(cropped->format), fullRange);

    // Destination size is fixed per renderer, so only the source side keys the cache; the initial
    // format −1 in scalerKey_ never matches.
    const int key[4] = {cropped->width, cropped->height, sourceFormat, fullRange ? 1 : 0};
    if (!scaler_ || !std::equal(std::begin(key), std::end(key), std::begin(scalerKey_))) {
        scaler_.reset(sws_alloc_context());
        if (!scaler_) {
            return MediaError::make(MediaError::Kind::decodeFailed, "Cannot allocate a scaler");
        }
        SwsContext* sws = scaler_.get();
        av_opt_set_int(sws, "srcw", cropped->width, 0);
        av_opt_set_int(sws, "srch", cropped->height, 0);
        av_opt_set_int(sws, "src_format", sourceFormat, 0);
        av_opt_set_int(sws, "dstw", scaledWidth, 0);
        av_opt_set_int(sws, "dsth", scaledHeight, 0);
        av_opt_set_int(sws, "dst_format", kOutputFormat, 0);
        av_opt_set_int(sws, "sws_flags", SWS_BICUBIC, 0);
        av_opt_set_int(sws, "src_range", fullRange ? 1 : 0, 0);
        // The destination is always limited range, which the output frame is tagged with below.
        av_opt_set_int(sws, "dst_range", 0, 0);
        // One slice a processor. (Asking for 0, "as many as there are",
        // makes libswscale 5.1 set up a threaded scaler even for one
        // processor and lose two frames when it falls back to one thread.)
        av_opt_set_int(sws, "threads", av_cpu_count(), 0);
        rc = sws_init_context(sws, nullptr, nullptr);
        if (rc < 0) {
            // A failed init drops the context and leaves the key unchanged, so the next frame
            // tries again.
            scaler_.reset();
            return MediaError::fromAv(MediaError::Kind::unsupported, rc,
                                      "Cannot scale pictures of this format");
        }
        // The key is stored only once the context has initialised.
        std::copy(std::begin(key), std::end(key), std::begin(scalerKey_));
    }

    Result<FramePtr> scaledFrame = allocate(scaledWidth, scaledHeight);
    if (!scaledFrame) {
        return scaledFrame;
    }
    // sws_scale_frame wants the source's own format and range fields.
    cropped->format = sourceFormat;
    cropped->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    // Writes into the frame allocated above rather than having libswscale allocate one.
    rc = sws_scale_frame(scaler_.get(), scaledFrame.value().get(), cropped.get());
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot scale a picture");
    }
    FramePtr out = std::move(scaledFrame.value());
    if (quarterTurns_ != 0) {
        // The turned frame has the final output size; the scaled frame is freed when out is
        // reassigned.
        Result<FramePtr> turned = allocate(outputWidth_, outputHeight_);
        if (!turned) {
            return turned;
        }
        rotate(*out, *turned.value());
        out = std::move(turned.value());
    }
    // Scaling to the output size has already absorbed any pixel aspect.
    out->sample_aspect_ratio = AVRational{1, 1};
    out->color_range = AVCOL_RANGE_MPEG;
    return out;
}

// Turns each of the three planes by quarterTurns_, chroma planes at half size rounded up (a
// 721-pixel width gives 361). out must already have the turned size, and every plane is addressed
// through its own stride.
void VideoRenderer::rotate(const AVFrame& in, AVFrame& out) const {
    // A local copy: the byte stores below may alias the member.
    const int quarterTurns = quarterTurns_;
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        const int inW = (in.width + shift) >> shift;
        const int inH = (in.height + shift) >> shift;
        const std::uint8_t* src = in.data[plane];
        std::uint8_t* dst = out.data[plane];
        const std::ptrdiff_t srcStride = in.linesize[plane];
        const std::ptrdiff_t dstStride = out.linesize[plane];
        switch (quarterTurns) {
        case 1:  // clockwise: row y becomes column inH - 1 - y
            for (int y = 0; y < inH; ++y) {
                const std::uint8_t* row = src + y * srcStride;
                // Each step in x moves one destination row down, writing the source row as a
                // column.
                std::uint8_t* column = dst + (inH - 1 - y);
                for (int x = 0; x < inW; ++x) {
                    column[x * dstStride] = row[x];
                }
            }
            break;
        case 2:  // upside down: row y becomes row inH - 1 - y, reversed
            for (int y = 0; y < inH; ++y) {
                const std::uint8_t* row = src + y * srcStride;
                std::uint8_t* reversed = dst + (inH - 1 - y) * dstStride + (inW - 1);
                for (int x = 0; x < inW; ++x) {
                    reversed[-x] = row[x];
                }
            }
            break;
        case 3:  // counter-clockwise: row y becomes column y, bottom up
            for (int y = 0; y < inH; ++y) {
                const std::uint8_t* row = src + y * srcStride;
                // Starts at the last destination row and walks upward as x grows.
                std::uint8_t* column = dst + (inW - 1) * dstStride + y;
                for (int x = 0; x < inW; ++x) {
                    column[-x * dstStride] = row[x];
                }
            }
            break;
        default:
            for (int y = 0; y < inH; ++y) {
                // Copies only inW bytes per row, since the two strides may differ.
                std::copy_n(src + y * srcStride, inW, dst + y * dstStride);
            }
            break;
        }
    }
}

}  // namespace qf::media
