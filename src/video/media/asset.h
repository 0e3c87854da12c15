#pragma once

// A movie file and what its container says about it: duration, tracks, and
// for each video track its display size, rotation and nominal frame rate.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "video/media/geometry.h"
#include "video/media/media_error.h"
#include "video/media/media_time.h"

namespace qf::media {

enum class MediaType { video, audio, other };

struct AssetTrack {
    int trackID = 0;  // the container's stream index
    MediaType mediaType = MediaType::other;
    // Video: the display size, pixel aspect applied (720×480 at 32:27 is 853×480).
    Size naturalSize;
    // Video: the rotation a player applies, from the display matrix.
    AffineTransform preferredTransform;
    // Video: frames per second as the container states them; 0 when unknown.
    float nominalFrameRate = 0;
    // Video: one frame's duration at that rate, exactly (1001/30000 s at
    // 29.97 frames a second); invalid when the rate is unknown.
    MediaTime nominalFrameDuration = MediaTime::invalidTime();
    MediaTimeRange timeRange;
};

class Asset {
public:
    // Opens the file and reads its description. A file that cannot be read
    // gives an asset without tracks, an invalid duration and a loadError.
    static std::shared_ptr<Asset> make(std::filesystem::path url);

    const std::filesystem::path& url() const { return url_; }
    // The longest track's extent; invalid when the file could not be read.
    MediaTime duration() const { return duration_; }
    // Where asset time 0 lies in the container's own time: its start time
    // (zero when it states none).
    MediaTime containerStart() const { return containerStart_; }
    const std::vector<AssetTrack>& tracks() const { return tracks_; }
    std::vector<AssetTrack> tracksWithMediaType(MediaType type) const;
    const std::optional<MediaError>& loadError() const { return loadError_; }

private:
    explicit Asset(std::filesystem::path url) : url_(std::move(url)) {}
    void load();

    std::filesystem::path url_;
    MediaTime duration_ = MediaTime::invalidTime();
    MediaTime containerStart_ = MediaTime::zero();
    std::vector<AssetTrack> tracks_;
    std::optional<MediaError> loadError_;
};

}  // namespace qf::media
