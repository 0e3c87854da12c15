/*
 * Opens a movie with the libav format layer and describes each stream as an AssetTrack, whose
 * start is measured from the container's start time. Video tracks also carry display size,
 * rotation and frame rate. The asset's duration is the container's stated duration when it has
 * one, else the latest end of any audio or video track, else indefinite. make() runs load() before
 * returning the asset. An unreadable file leaves only loadError set, with no tracks and an invalid
 * duration.
 */
#include "video/media/asset.h"

#include "video/media/av_util.h"

namespace qf::media {
namespace {

MediaType typeOf(const AVStream* stream) {
    switch (stream->codecpar->codec_type) {
    case AVMEDIA_TYPE_VIDEO:
        // A video stream flagged as an attached picture, such as cover art, counts as other, so it
        // is never taken as the movie's video track.
        return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0 ? MediaType::other : MediaType::video;
    case AVMEDIA_TYPE_AUDIO: return MediaType::audio;
    default: return MediaType::other;
    }
}

}  // namespace

std::shared_ptr<Asset> Asset::make(std::filesystem::path url) {
    std::shared_ptr<Asset> asset(new Asset(std::move(url)));
    asset->load();
    return asset;
}

std::vector<AssetTrack> Asset::tracksWithMediaType(MediaType type) const {
    std::vector<AssetTrack> result;
    for (const AssetTrack& track : tracks_) {
        if (track.mediaType == type) {
            result.push_back(track);
        }
    }
    return result;
}

void Asset::load() {
    Result<InputFormatPtr> opened = openInput(url_);
    if (!opened) {
        loadError_ = opened.error();
        return;
    }
    AVFormatContext* format = opened.value().get();
    MediaTime longest = MediaTime::invalidTime();
    const MediaTime origin = formatOrigin(format);
    containerStart_ = origin;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        AssetTrack track;
        track.trackID = static_cast<int>(i);
        track.mediaType = typeOf(stream);
        // Starts are shifted by the container's origin, so the earliest stream starts near 0. A
        // stream that states no start time starts at 0.
        const MediaTime start = stream->start_time == AV_NOPTS_VALUE
                                    ? MediaTime::zero()
                                    : timeFromStream(stream->start_time, stream->time_base) - origin;
        const MediaTime length = timeFromStream(stream->duration, stream->time_base);
        track.timeRange = {start, length.isValid() ? length : MediaTime::zero()};
        if (track.mediaType == MediaType::video) {
            track.naturalSize = streamDisplaySize(format, stream);
            track.preferredTransform =
                AffineTransform::quarterTurns(streamQuarterTurns(stream), track.naturalSize);
            track.nominalFrameRate = static_cast<float>(streamFrameRate(stream));
            track.nominalFrameDuration = streamFrameDuration(stream);
        }
        // Only audio and video tracks with a valid length count toward the fallback duration;
        // other tracks' ends are ignored.
        if (length.isValid() && track.mediaType != MediaType::other) {
            const MediaTime end = track.timeRange.end();
            longest = longest.isValid() ? maximum(longest, end) : end;
        }
        tracks_.push_back(track);
    }
    // The container duration is in AV_TIME_BASE units (microseconds). The fallback is converted to
    // that scale, so both branches share a timescale.
    if (format->duration != AV_NOPTS_VALUE && format->duration >= 0) {
        duration_ = MediaTime::make(format->duration, AV_TIME_BASE);
    } else if (longest.isValid()) {
        duration_ = longest.convertScale(AV_TIME_BASE);
    } else {
        duration_ = MediaTime::indefiniteTime();
    }
}

}  // namespace qf::media
