#pragma once

// What the main window asks of the transcoder for the service: the exported
// time range, the output frame size, the video bit rate by the selection's
// length, the H.264 and AAC settings and the output file's location. Pure
// functions; the window reads the user defaults and the player's trim points
// and passes them in.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "video/media/asset.h"
#include "video/media/geometry.h"
#include "video/media/media_time.h"
#include "video/media/output_settings.h"

namespace qf {

struct Limits {
    static constexpr double maxWidth = 1280.0;
    static constexpr double maxHeight = 720.0;
    static constexpr double minWidth = 32.0;
    static constexpr double minHeight = 32.0;
    static constexpr double maxAspectRatio = 3.0;
};

struct DefaultNames {
    static constexpr std::string_view bitRate15 = "bitRate15";
    static constexpr std::string_view bitRate1560 = "bitRate1560";
    static constexpr std::string_view bitRate60 = "bitRate60";
};

struct BitRates {
    static constexpr std::int64_t under15 = 3500000;
    static constexpr std::int64_t from15To60 = 2700000;
    static constexpr std::int64_t over60 = 2000000;
};

// The three user-defaults integers, bits per second (0 when unset).
struct BitRateDefaults {
    std::int64_t bitRate15 = 0;
    std::int64_t bitRate1560 = 0;
    std::int64_t bitRate60 = 0;

    // Reads the three keys through the given integer lookup.
    static BitRateDefaults read(const std::function<std::int64_t(std::string_view key)>& integerForKey);
};

struct FrameSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The range to export from the player item's trim points (invalid when
// unset) and the asset's duration: at most 140 s, at least 1 s (moved back to
// end at the movie's end when needed), never starting before 0.
media::MediaTimeRange exportTimeRange(const media::MediaTime& reverseEnd, const media::MediaTime& forwardEnd,
                                      const media::MediaTime& assetDuration);

// The output frame for the first video track's natural size and preferred
// transform: at most 1280 × 720, sides in units of 16 pixels and at least 32
// pixels, neither side more than 3 times the other. None for unknown
// dimensions.
std::optional<FrameSize> exportFrameSize(media::Size videoDimensions,
                                         const std::optional<media::AffineTransform>& preferredTransform);

// The video bit rate for a selection of `seconds`: "bitRate15" under 15 s,
// "bitRate1560" from 15 to 60 s, "bitRate60" otherwise; a key that reads 0
// (or a value that does not fit a positive 32-bit integer) uses the built-in default.
std::int32_t exportBitRate(double seconds, const BitRateDefaults& defaults);

media::VideoSettings exportVideoSettings(FrameSize size, std::int32_t bitRate);
media::AudioSettings exportAudioSettings();

// Everything the window hands the transcoder for one preparation of the
// asset, from the selection, the bit-rate defaults and the first video
// track's natural size as the player reports it. While the player does not
// know it yet (zero), the asset's own first video track gives it (its
// display size, pixel aspect applied). The track's preferred transform turns
// it upright. Knowing neither (no video track), there is no frame size, and
// the video settings have no width or height.
struct ExportSettings {
    media::MediaTimeRange timeRange;
    std::optional<FrameSize> frameSize;
    std::int32_t bitRate = 0;
    media::VideoSettings videoSettings;
    media::AudioSettings audioSettings;
};
ExportSettings makeExportSettings(const media::Asset& asset, media::Size videoDimensions,
                                  const media::MediaTimeRange& timeRange, const BitRateDefaults& defaults);

// The size a video track is encoded at without a target frame: its natural
// size turned upright, in even pixels (at least 2 × 2).
media::Size uprightEvenSize(media::Size naturalSize, const media::AffineTransform& preferredTransform);

// The frame rate kept of a track's nominal rate: below 1 frame per second (or
// none) counts as 30, and it is at most 40.
double cappedFrameRate(float nominalFrameRate);

// A new "<folder>/<UUID>.mp4" in this instance's own folder in the
// application's temporary folder (instanceTemporaryDirectory); none when
// there is none.
std::optional<std::filesystem::path> exportOutputURL();

}  // namespace qf
