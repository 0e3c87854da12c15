// The default video composition and the target frame it fills.

#include <algorithm>
#include <cmath>

#include "video/asset_export_session.h"
#include "video/export_settings.h"

namespace qf {

using media::MediaTime;
using media::MediaType;

// Without usable videoSettings this starts from default VideoSettings; a width or height that is
// not positive is replaced by the first video track's upright size rounded down to even pixels, at
// least 2 × 2, which is also the result when the asset has no video track.
media::VideoSettings AssetExportSession::effectiveVideoSettings() const {
    media::VideoSettings settings = videoSettings.value_or(media::VideoSettings{});
    if (settings.width <= 0 || settings.height <= 0) {
        // No target frame: the upright natural size, in even pixels.
        const auto tracks = asset_->tracksWithMediaType(MediaType::video);
        const media::Size size =
            tracks.empty() ? uprightEvenSize({}, {})
                           : uprightEvenSize(tracks.front().naturalSize, tracks.front().preferredTransform);
        settings.width = static_cast<float>(size.width);
        settings.height = static_cast<float>(size.height);
    }
    return settings;
}
// With no video track the composition stays default and has no instructions.
media::VideoComposition AssetExportSession::buildDefaultVideoComposition() {
    const auto tracks = asset_->tracksWithMediaType(MediaType::video);
    media::VideoComposition composition;
    if (tracks.empty()) {
        return composition;
    }
    const media::AssetTrack& track = tracks.front();

    // The capped rate is truncated to an integer, so a 29.97 fps track gets a frame duration of
    // 1/29 s.
    const auto frames = static_cast<std::int32_t>(cappedFrameRate(track.nominalFrameRate));
    composition.frameDuration = MediaTime::make(1, frames);

    const media::VideoSettings target = effectiveVideoSettings();
    const double W = target.width;
    const double H = target.height;

    double w = track.naturalSize.width;
    double h = track.naturalSize.height;
    const media::AffineTransform& t = track.preferredTransform;
    // An odd number of quarter turns means the track is shown sideways, so width and height trade
    // places to give the upright size.
    if (media::clockwiseQuarterTurns(t) % 2 != 0) {
        std::swap(w, h);
    }
    media::AffineTransform layer = t;
    // Aspect fill: ratio is the larger of the two scales, so the frame is covered and the overflow
    // is cropped. Scale and offset are divided by the per-axis ratios so they apply in the track's
    // upright size, which renderSize keeps. For a 640 × 640 target and a 1280 × 720 track: xratio
    // 0.5, yratio ≈ 0.889, ratio ≈ 0.889, so x scales by ≈ 1.78 and shifts by about −498, and y is
    // unchanged.
    if (w > 0 && h > 0 && W > 0 && H > 0) {
        const double xratio = W / w;
        const double yratio = H / h;
        const double ratio = std::max(xratio, yratio);
        const media::AffineTransform place = media::scaled(
            media::makeTranslation((W - w * ratio) * 0.5 / xratio, (H - h * ratio) * 0.5 / yratio),
            ratio / xratio, ratio / yratio);
        layer = media::concat(t, place);
    }
    composition.renderSize = {w, h};

    media::VideoCompositionInstruction instruction;
    // A single instruction covers the whole asset duration with the first video track's layer.
    instruction.timeRange = {MediaTime::zero(), asset_->duration()};
    instruction.layerInstructions.push_back({track.trackID, layer});
    composition.instructions.push_back(instruction);
    return composition;
}

}  // namespace qf
