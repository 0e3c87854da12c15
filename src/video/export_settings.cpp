/*
 * Computes the export's parameters from the selection and the first video track. The time range is
 * held between 1 and 140 seconds. The frame is sized in 16-pixel units within 1280 × 720 and a 3:1
 * aspect limit. The bit rate is chosen by selection length from user defaults, with built-in
 * fallbacks. makeExportSettings ties these together into H.264 and audio settings, while
 * uprightEvenSize and cappedFrameRate size and time the export session's default composition.
 */
#include "video/export_settings.h"

#include "platform/core/instance_folder.h"
#include "platform/core/uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace qf {

using media::MediaTime;

// Each key is looked up once; a missing key yields whatever the lookup returns for it, and
// exportBitRate treats 0 as unset.
BitRateDefaults BitRateDefaults::read(
    const std::function<std::int64_t(std::string_view key)>& integerForKey) {
    return {integerForKey(DefaultNames::bitRate15), integerForKey(DefaultNames::bitRate1560),
            integerForKey(DefaultNames::bitRate60)};
}

// A non-numeric trim point falls back to 0 or the asset's duration, and times use the asset's
// timescale, or 600 when its duration is not numeric. For example, with a 10 s asset and trim
// points at 9.6 s and 9.8 s, the 0.2 s length becomes 1 s and the start moves back to 9 s.
media::MediaTimeRange exportTimeRange(const MediaTime& reverseEnd, const MediaTime& forwardEnd,
                                      const MediaTime& assetDuration) {
    const std::int32_t scale = assetDuration.isNumeric() ? assetDuration.timescale : 600;
    const MediaTime zero = MediaTime::make(0, scale);
    MediaTime start = reverseEnd.isNumeric() ? reverseEnd : zero;
    if (start < zero) {
        start = zero;  // a range never starts before the movie
    }
    const MediaTime end = forwardEnd.isNumeric() ? forwardEnd : assetDuration;
    const MediaTime length = end - start;
    const MediaTime one = MediaTime::makeWithSeconds(1.0, scale);
    const MediaTime max = MediaTime::makeWithSeconds(140.0, scale);
    // An end before the start gives a negative length, which lands in the under-one-second case
    // below and becomes a 1 s range.
    if (!length.isNumeric() || length > max) {
        return {start, max};
    }
    if (length < one) {
        if (assetDuration.isNumeric() && assetDuration < start + one) {
            start = assetDuration - one;
            if (start < zero) {
                start = zero;
            }
        }
        return {start, one};
    }
    return {start, length};
}

namespace {

bool known(media::Size size) {
    return size.width > 0 && size.height > 0 && std::isfinite(size.width) && std::isfinite(size.height);
}

}  // namespace

// Worked through for 1920 × 1080 with no rotation: the units are 120 × 68 (67.5 rounds up). The
// width cap gives 80 × 45.3, the height cap then gives 79.4 × 45, and rounding gives 79 × 45, so
// the frame is 1264 × 720. A 32 × 1000 source ends as 2 × 45 units, which the aspect clamp cuts to
// 2 × 6, so the frame is 32 × 96.
std::optional<FrameSize> exportFrameSize(media::Size dimensions,
                                         const std::optional<media::AffineTransform>& transform) {
    if (!known(dimensions)) {
        return std::nullopt;
    }
    double W = dimensions.width;
    double H = dimensions.height;
    if (transform && media::clockwiseQuarterTurns(*transform) % 2 != 0) {
        std::swap(W, H);
    }
    constexpr double unit = 0.0625;  // 1/16
    const double minUnits = Limits::minWidth * unit;
    const double minRows = Limits::minHeight * unit;
    // A side under 8 pixels rounds to no units at all; count it as one.
    double w = std::max(1.0, std::round(W * unit));
    double h = std::max(1.0, std::round(H * unit));
    const double ratio = h / w;

    if (w > Limits::maxWidth * unit) {
        h = ratio * Limits::maxWidth * unit;
        w = Limits::maxWidth * unit;
    } else if (w < minUnits) {
        h = ratio * minUnits;
        w = minUnits;
    }
    if (h > Limits::maxHeight * unit) {
        w = Limits::maxHeight * unit / ratio;
        h = Limits::maxHeight * unit;
    } else if (h < minRows) {
        w = minRows / ratio;
        h = minRows;
    }
    // Every side at least 32 pixels; the aspect clamp then works from there.
    w = std::max(std::round(w), minUnits);
    h = std::max(std::round(h), minRows);
    if (h / w > Limits::maxAspectRatio) {
        h = std::floor(w * Limits::maxAspectRatio);
    } else if (h / w < 1.0 / Limits::maxAspectRatio) {
        w = std::floor(h / (1.0 / Limits::maxAspectRatio));
    }
    return FrameSize{static_cast<int>(w) * 16, static_cast<int>(h) * 16};
}

// Exactly 60 s uses the 15–60 s rate. Negative or NaN seconds fail both range tests and take the
// over-60 s rate.
std::int32_t exportBitRate(double seconds, const BitRateDefaults& defaults) {
    auto pick = [](std::int64_t value, std::int64_t fallback) {
        if (value <= 0 || value > std::numeric_limits<std::int32_t>::max()) {
            return static_cast<std::int32_t>(fallback);
        }
        return static_cast<std::int32_t>(value);
    };
    if (seconds >= 0 && seconds < 15) {
        return pick(defaults.bitRate15, BitRates::under15);
    }
    if (seconds >= 15 && seconds <= 60) {
        return pick(defaults.bitRate1560, BitRates::from15To60);
    }
    return pick(defaults.bitRate60, BitRates::over60);
}

media::VideoSettings exportVideoSettings(FrameSize size, std::int32_t bitRate) {
    media::VideoSettings settings;
    settings.codec = media::VideoCodec::h264;
    settings.width = static_cast<float>(size.width);
    settings.height = static_cast<float>(size.height);
    settings.compressionProperties.maxKeyFrameInterval = 250;
    settings.compressionProperties.averageBitRate = bitRate;
    settings.compressionProperties.profileLevel = media::ProfileLevel::h264Main31;
    settings.pixelAspectRatio = {1, 1};
    return settings;
}

media::AudioSettings exportAudioSettings() { return media::AudioSettings{0x61616320, 2, 44100, 128000}; }

// With no video track and no known dimensions, frameSize is empty and the video settings get a 0 ×
// 0 frame from FrameSize{}.
ExportSettings makeExportSettings(const media::Asset& asset, media::Size videoDimensions,
                                  const media::MediaTimeRange& timeRange, const BitRateDefaults& defaults) {
    const auto video = asset.tracksWithMediaType(media::MediaType::video);
    std::optional<media::AffineTransform> preferredTransform;
    if (!video.empty()) {
        preferredTransform = video.front().preferredTransform;
        if (!known(videoDimensions)) {
            videoDimensions = video.front().naturalSize;
        }
    }
    ExportSettings settings;
    settings.timeRange = timeRange;
    settings.frameSize = exportFrameSize(videoDimensions, preferredTransform);
    settings.bitRate = exportBitRate(timeRange.duration.seconds(), defaults);
    settings.videoSettings = exportVideoSettings(settings.frameSize.value_or(FrameSize{}), settings.bitRate);
    settings.audioSettings = exportAudioSettings();
    return settings;
}

// For example, 853 × 480 turned a quarter turn becomes 480 × 853 and then 480 × 852. A side under
// 2 becomes 2.
media::Size uprightEvenSize(media::Size naturalSize, const media::AffineTransform& preferredTransform) {
    if (media::clockwiseQuarterTurns(preferredTransform) % 2 != 0) {
        std::swap(naturalSize.width, naturalSize.height);
    }
    return {std::max(2.0, 2.0 * std::floor(naturalSize.width / 2)),
            std::max(2.0, 2.0 * std::floor(naturalSize.height / 2))};
}

// NaN also fails the ≥ 1 test and counts as 30; 60 fps becomes 40, and 24 stays 24.
double cappedFrameRate(float nominalFrameRate) {
    return std::min(nominalFrameRate >= 1.0f ? nominalFrameRate : 30.0, 40.0);
}

std::optional<std::filesystem::path> exportOutputURL() {
    const std::optional<std::filesystem::path> folder = instanceTemporaryDirectory();
    if (!folder) {
        return std::nullopt;
    }
    std::filesystem::path url = *folder / UUID().uuidString();
    url += ".mp4";
    return url;
}

}  // namespace qf
