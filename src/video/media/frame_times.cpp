#include "video/media/frame_times.h"

#include <algorithm>
#include <optional>

#include "video/media/av_util.h"
#include "video/media/demuxer.h"

namespace qf::media {

Result<std::unique_ptr<FrameTimesReader>> FrameTimesReader::open(const std::filesystem::path& url) {
    Result<std::unique_ptr<Demuxer>> demuxer = Demuxer::open(url);
    if (!demuxer) {
        return demuxer.error();
    }
    std::unique_ptr<FrameTimesReader> reader(new FrameTimesReader());
    reader->demuxer_ = std::move(demuxer.value());
    reader->stream_ = firstVideoStream(reader->demuxer_->format());
    if (reader->stream_ < 0) {
        return MediaError::make(MediaError::Kind::unsupported, "The movie has no picture: " + url.string());
    }
    reader->demuxer_->selectStreams({reader->stream_});
    return reader;
}

FrameTimesReader::~FrameTimesReader() = default;

MediaTime FrameTimesReader::startOf(std::int64_t pts, std::int64_t dts) const {
    const MediaTime start =
        timeFromStream(pts != AV_NOPTS_VALUE ? pts : dts, demuxer_->stream(stream_)->time_base);
    return start.isValid() ? start - formatOrigin(demuxer_->format()) : start;
}

Result<FrameSpan> FrameTimesReader::read(const MediaTime& from, const MediaTime& to) {
    // A stretch from before the stream's start (−∞ too) is read from the
    // file's start, as the demuxer's seek does there.
    const AVStream* stream = demuxer_->stream(stream_);
    const std::int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    const MediaTime target = from + formatOrigin(demuxer_->format());
    const std::int64_t ticks = target.isNumeric() ? timeToStream(target, stream->time_base) : first;
    const bool fromStart = ticks <= first;
    if (const std::optional<MediaError> failure = demuxer_->seek(target, stream_)) {
        return *failure;
    }

    // From the stretch's key frame on, every picture is read until the key
    // frame after the first one past `to`: a picture shown before a key
    // frame is decoded before the key frame after it, however the encoder
    // reorders its pictures, so the frames up to that first key frame are
    // all in.
    FrameSpan span;
    std::optional<MediaTime> key;      // the stretch's first key frame
    std::optional<MediaTime> closing;  // the first key frame after `to`
    PacketPtr packet;
    while (true) {
        const Demuxer::Next next = demuxer_->next(stream_, packet);
        if (next == Demuxer::Next::failed) {
            return demuxer_->error().value_or(
                MediaError::make(MediaError::Kind::decodeFailed, "Cannot read the movie"));
        }
        if (next == Demuxer::Next::end) {
            break;  // through the track's last frame
        }
        const MediaTime start = startOf(packet->pts, packet->dts);
        if (packet->size <= 0 || !start.isNumeric()) {
            continue;
        }
        const bool isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        if (!key) {
            if (!isKey) {
                continue;  // undecodable without the key frame before it
            }
            key = start;
        } else if (isKey && closing && start > *closing) {
            span.to = *closing;
            break;
        }
        if (isKey && !closing && start > to) {
            closing = start;
        }
        // Pictures before an edit's start are decoded but never shown.
        if ((packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            span.starts.push_back(start);
        }
    }
    // A key frame after `from` is the track's first: the seek finds one at
    // or before its time wherever there is one.
    if (!fromStart && key && *key <= from) {
        span.from = *key;
    }
    // Only the frames of the stretch: none before its key frame (the
    // pictures that lean on the key frame before it) or past its end.
    std::vector<MediaTime>& starts = span.starts;
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    const auto firstIn = key ? std::lower_bound(starts.begin(), starts.end(), *key) : starts.end();
    const auto pastEnd = std::upper_bound(starts.begin(), starts.end(), span.to);
    starts = std::vector<MediaTime>(firstIn, std::max(firstIn, pastEnd));
    return span;
}

}  // namespace qf::media
