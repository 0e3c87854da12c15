#include "video/media/key_frame_reader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "video/media/av_util.h"

namespace qf::media {
namespace {

constexpr AVPixelFormat kPictureFormat = AV_PIX_FMT_RGBA;
constexpr int kBytesPerPixel = 4;
// The widest picture, in heights (a panorama's still fits a strip).
constexpr int kWidestAspect = 16;

// Copies the picture into rows without padding, turned clockwise by
// quarterTurns; the result is the picture upright.
std::vector<std::uint8_t> packUpright(const AVFrame& in, int quarterTurns) {
    const int inW = in.width;
    const int inH = in.height;
    const bool sideways = (quarterTurns % 2) != 0;
    const int outW = sideways ? inH : inW;
    const int outH = sideways ? inW : inH;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(outW) * static_cast<std::size_t>(outH) *
                                  kBytesPerPixel);
    for (int y = 0; y < inH; ++y) {
        const std::uint8_t* row = in.data[0] + static_cast<std::ptrdiff_t>(y) * in.linesize[0];
        for (int x = 0; x < inW; ++x) {
            // Where (x, y) lands after the turn.
            int toX = x;
            int toY = y;
            switch (quarterTurns) {
            case 1:
                toX = inH - 1 - y;
                toY = x;
                break;
            case 2:
                toX = inW - 1 - x;
                toY = inH - 1 - y;
                break;
            case 3:
                toX = y;
                toY = inW - 1 - x;
                break;
            default: break;
            }
            const auto at = (static_cast<std::size_t>(toY) * static_cast<std::size_t>(outW) +
                             static_cast<std::size_t>(toX)) *
                            kBytesPerPixel;
            std::memcpy(out.data() + at, row + static_cast<std::ptrdiff_t>(x) * kBytesPerPixel,
                        kBytesPerPixel);
        }
    }
    return out;
}

}  // namespace

Result<std::unique_ptr<KeyFrameReader>> KeyFrameReader::open(const std::filesystem::path& url, int height) {
    Result<std::unique_ptr<Demuxer>> demuxer = Demuxer::open(url);
    if (!demuxer) {
        return demuxer.error();
    }
    std::unique_ptr<KeyFrameReader> reader(new KeyFrameReader());
    reader->demuxer_ = std::move(demuxer.value());
    AVFormatContext* format = reader->demuxer_->format();
    reader->stream_ = firstVideoStream(format);
    if (reader->stream_ < 0) {
        return MediaError::make(MediaError::Kind::unsupported, "The movie has no picture: " + url.string());
    }
    reader->demuxer_->selectStreams({reader->stream_});
    AVStream* stream = reader->demuxer_->stream(reader->stream_);
    // One thread: a lone key frame gains nothing from frame threads.
    Result<CodecContextPtr> decoder = openDecoder(stream, 1);
    if (!decoder) {
        return decoder.error();
    }
    reader->decoder_ = std::move(decoder.value());
    // Deblocking disappears in the scaling down; leaving it out saves a good
    // part of the decode.
    reader->decoder_->skip_loop_filter = AVDISCARD_ALL;

    reader->quarterTurns_ = streamQuarterTurns(stream);
    Size shown = streamDisplaySize(format, stream);
    if (reader->quarterTurns_ % 2 != 0) {
        std::swap(shown.width, shown.height);
    }
    if (shown.width < 1 || shown.height < 1) {
        return MediaError::make(MediaError::Kind::unsupported, "The movie's picture has no size");
    }
    reader->height_ = std::max(2, height);
    const double width = std::round(reader->height_ * shown.width / shown.height);
    reader->width_ =
        static_cast<int>(std::clamp(width, 2.0, static_cast<double>(kWidestAspect) * reader->height_));
    return reader;
}

std::int64_t KeyFrameReader::stamp(const AVPacket& packet) {
    return packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
}

MediaTime KeyFrameReader::timeOf(const AVPacket& packet) const {
    return timeFromStream(stamp(packet), demuxer_->stream(stream_)->time_base) -
           formatOrigin(demuxer_->format());
}

Result<PacketPtr> KeyFrameReader::keyFrameAtOrBefore(const MediaTime& time) {
    const AVStream* stream = demuxer_->stream(stream_);
    const AVRational base = stream->time_base;
    const std::int64_t first = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // The demuxer seeks only to times after the stream's start (before it, it
    // reads on from where it stands); one tick after the start finds the
    // first key frame all the same. Whole ticks keep the time exact.
    std::int64_t ticks = timeToStream(time + formatOrigin(demuxer_->format()), base);
    ticks = ticks == AV_NOPTS_VALUE ? first + 1 : std::max(ticks, first + 1);
    if (std::optional<MediaError> failure =
            demuxer_->seek(MediaTime::make(ticks * base.num, base.den), stream_)) {
        return *failure;
    }
    // The seek's key frame comes first. Where the container's index names
    // it for the time, it is the last one at or before it. Elsewhere the
    // seek may have landed on an earlier one: reading on (without decoding)
    // to the time finds the last.
    PacketPtr key;
    PacketPtr packet;
    while (true) {
        const Demuxer::Next next = demuxer_->next(stream_, packet);
        if (next == Demuxer::Next::failed && !key) {
            return demuxer_->error().value_or(
                MediaError::make(MediaError::Kind::decodeFailed, "Cannot read"));
        }
        if (next != Demuxer::Next::packet) break;
        const bool isKey = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const std::int64_t decoded = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        if (key && (isKey ? stamp(*packet) > ticks : decoded > ticks)) break;
        if (!isKey) continue;
        key = std::move(packet);
        const AVIndexEntry* indexed =
            avformat_index_get_entry_from_timestamp(demuxer_->stream(stream_), ticks, AVSEEK_FLAG_BACKWARD);
        if (indexed != nullptr && key->pos >= 0 && indexed->pos == key->pos) break;
    }
    if (!key) {
        return MediaError::make(MediaError::Kind::decodeFailed, "No key frame to show");
    }
    return key;
}

Result<FramePtr> KeyFrameReader::decodeAlone(const AVPacket& packet) {
    AVCodecContext* decoder = decoder_.get();
    avcodec_flush_buffers(decoder);
    int rc = avcodec_send_packet(decoder, &packet);
    if (rc >= 0) {
        // Draining brings the picture out at once, whatever the decoder's delay.
        rc = avcodec_send_packet(decoder, nullptr);
    }
    FramePtr frame = makeFrame();
    if (rc >= 0) {
        rc = avcodec_receive_frame(decoder, frame.get());
    }
    avcodec_flush_buffers(decoder);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot decode a key frame");
    }
    return frame;
}

Result<FramePtr> KeyFrameReader::scale(const AVFrame& frame) {
    const bool sideways = (quarterTurns_ % 2) != 0;
    bool fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const AVPixelFormat format = withoutFullRange(static_cast<AVPixelFormat>(frame.format), fullRange);
    const int key[4] = {frame.width, frame.height, format, fullRange ? 1 : 0};
    if (!scaler_ || !std::equal(std::begin(key), std::end(key), std::begin(scalerKey_))) {
        // Area averaging: the picture shrinks many times over.
        scaler_.reset(sws_getContext(frame.width, frame.height, format, sideways ? height_ : width_,
                                     sideways ? width_ : height_, kPictureFormat, SWS_AREA, nullptr, nullptr,
                                     nullptr));
        if (!scaler_) {
            return MediaError::make(MediaError::Kind::unsupported, "Cannot scale pictures of this format");
        }
        const int* coefficients =
            sws_getCoefficients(frame.colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT);
        sws_setColorspaceDetails(scaler_.get(), coefficients, fullRange ? 1 : 0, coefficients, 1, 0, 1 << 16,
                                 1 << 16);
        std::copy(std::begin(key), std::end(key), std::begin(scalerKey_));
    }
    FramePtr scaled = makeFrame();
    scaled->format = kPictureFormat;
    scaled->width = sideways ? height_ : width_;
    scaled->height = sideways ? width_ : height_;
    int rc = av_frame_get_buffer(scaled.get(), 0);
    if (rc >= 0) {
        rc = sws_scale(scaler_.get(), frame.data, frame.linesize, 0, frame.height, scaled->data,
                       scaled->linesize);
    }
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot scale a picture");
    }
    return scaled;
}

Result<std::vector<std::uint8_t>> KeyFrameReader::picture(const AVPacket& packet) {
    Result<FramePtr> decoded = decodeAlone(packet);
    if (!decoded) {
        return decoded.error();
    }
    Result<FramePtr> scaled = scale(*decoded.value());
    if (!scaled) {
        return scaled.error();
    }
    return packUpright(*scaled.value(), quarterTurns_);
}

}  // namespace qf::media
