/*
 * Implements the libav helpers shared by the media layer's sources: allocating packets and frames,
 * opening an input with or without probing, converting between stream ticks and MediaTime, and
 * reading a stream's rotation, display size, frame rate and decoder. The functions keep no state
 * of their own and read only the format context or stream they are given. Frame rate and frame
 * duration both come from statedFrameRate, so they agree on which rate they use. restoreFfmpegLog
 * touches process-wide state: FFmpeg's log callback.
 */
#include "video/media/av_util.h"

#include <algorithm>
#include <cmath>
#include <optional>

extern "C" {
#include <libavutil/display.h>
#include <libavutil/log.h>
}

#include "video/media/frame.h"

namespace qf::media {
namespace {

// The container's average rate, else its base rate; none when it gives neither.
std::optional<AVRational> statedFrameRate(const AVStream* stream) {
    // The average rate is tried before the base rate. A rate with a zero or negative numerator or
    // denominator is skipped, so 0/0 in both gives none.
    for (const AVRational rate : {stream->avg_frame_rate, stream->r_frame_rate}) {
        if (rate.num > 0 && rate.den > 0) {
            return rate;
        }
    }
    return std::nullopt;
}

}  // namespace

void FrameDeleter::operator()(AVFrame* frame) const noexcept { av_frame_free(&frame); }

// A failed allocation ends the process, so callers never receive a null frame or packet and need
// not check.
FramePtr makeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) {
        std::terminate();
    }
    return frame;
}

PacketPtr makePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        std::terminate();
    }
    return packet;
}

// start_time is in AV_TIME_BASE units, so a start of 1500000 becomes 1.5 s.
MediaTime formatOrigin(const AVFormatContext* format) {
    return format->start_time == AV_NOPTS_VALUE ? MediaTime::zero()
                                                : MediaTime::make(format->start_time, AV_TIME_BASE);
}

// A stream's own duration is used only when the container derived its duration from the streams. A
// missing stream start counts as 0, so a start of 900 with a duration of 90000 ends at tick 90900.
std::int64_t statedStreamEndTicks(const AVFormatContext* format, const AVStream* stream) {
    if (format->duration_estimation_method != AVFMT_DURATION_FROM_STREAM ||
        stream->duration == AV_NOPTS_VALUE || stream->duration <= 0) {
        return AV_NOPTS_VALUE;
    }
    return (stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time) + stream->duration;
}

Result<InputFormatPtr> openInput(const std::filesystem::path& path, StreamInfo info) {
    AVFormatContext* raw = nullptr;
    int rc = avformat_open_input(&raw, path.c_str(), nullptr, nullptr);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::cannotOpen, rc, "Cannot open movie " + path.string());
    }
    // The context is wrapped at once so that the error return below closes it.
    InputFormatPtr format(raw);
    const auto named = [&format] {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (format->streams[i]->codecpar->codec_id == AV_CODEC_ID_NONE) {
                return false;
            }
        }
        return format->nb_streams > 0;
    };
    // The lambda is true only for at least one stream with every codec named. An input with no
    // streams, or with any AV_CODEC_ID_NONE, is still probed.
    if (info == StreamInfo::named && named()) {
        return format;
    }
    rc = avformat_find_stream_info(format.get(), nullptr);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::cannotOpen, rc,
                                  "Cannot read the streams of " + path.string());
    }
    return format;
}

void restoreFfmpegLog() { av_log_set_callback(av_log_default_callback); }

// Attached pictures (cover art) are video streams too. Skipping them gives -1 for a music file
// with artwork.
int firstVideoStream(const AVFormatContext* format) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Example with 1001/24000 ticks: ts 48 gives 48 × 1001 = 48048, which becomes MediaTime(48048,
// 24000), exactly 2.002 s. Only when ts × num overflows does the value fall back to 1/90000,
// rounded to the nearest tick.
MediaTime timeFromStream(std::int64_t ts, AVRational timeBase) {
    if (ts == AV_NOPTS_VALUE || timeBase.num <= 0 || timeBase.den <= 0) {
        return MediaTime::invalidTime();
    }
    // Exact (ts × num / den) whenever the ticks fit: an AVI's 1001/24000
    // ticks are no whole number of 1/90000.
    std::int64_t value = 0;
    if (!__builtin_mul_overflow(ts, static_cast<std::int64_t>(timeBase.num), &value)) {
        return MediaTime::make(value, timeBase.den);
    }
    return MediaTime::make(av_rescale_q(ts, timeBase, AVRational{1, 90000}), 90000);
}

std::int64_t timeToStream(const MediaTime& time, AVRational timeBase) {
    if (!time.isNumeric()) {
        return AV_NOPTS_VALUE;
    }
    return av_rescale_q_rnd(time.value, AVRational{1, time.timescale}, timeBase,
                            static_cast<AVRounding>(AV_ROUND_DOWN));
}

int streamQuarterTurns(const AVStream* stream) {
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    if (matrix == nullptr) {
        return 0;
    }
    // av_display_rotation_get gives the counter-clockwise angle; players turn
    // the picture clockwise by its opposite.
    const double counterClockwise = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(counterClockwise)) {
        return 0;
    }
    // The opposite angle is divided into quarter turns, and the double modulo maps negatives into
    // 0..3. An angle of -90 gives 1, and an angle of 90 gives -1, which becomes 3. A NaN angle,
    // meaning no usable rotation, has already returned 0.
    const long turns = std::lround(-counterClockwise / 90.0);
    return static_cast<int>(((turns % 4) + 4) % 4);
}

Size streamDisplaySize(AVFormatContext* format, AVStream* stream) {
    const double width = stream->codecpar->width;
    const double height = stream->codecpar->height;
    const AVRational aspect = av_guess_sample_aspect_ratio(format, stream, nullptr);
    // Square or unknown aspect keeps the stored size. 720×576 at 16/15 becomes 768×576; the height
    // never changes.
    if (aspect.num > 0 && aspect.den > 0 && aspect.num != aspect.den) {
        return {std::round(width * aspect.num / aspect.den), height};
    }
    return {width, height};
}

double streamFrameRate(const AVStream* stream) {
    const std::optional<AVRational> rate = statedFrameRate(stream);
    return rate ? av_q2d(*rate) : 0;
}

MediaTime streamFrameDuration(const AVStream* stream) {
    const std::optional<AVRational> rate = statedFrameRate(stream);
    // The rate is inverted: 25/1 gives 1/25 s.
    return rate ? MediaTime::make(rate->den, rate->num) : MediaTime::invalidTime();
}

// Example: 1080p in and out on 8 processors gives share 1/(1 + 9) = 0.1, and 1.3 × 0.1 × 8 = 1.04,
// which rounds up to 2; 2 lies within [2, 8].
int transcodingDecoderThreads(double sourcePixels, double outputPixels, int processors) {
    // Decoding costs about this much less than encoding, per pixel.
    constexpr double kEncodingCostPerDecoding = 9.0;
    processors = std::max(processors, 1);
    // The negated comparisons also catch NaN pixel counts.
    if (!(sourcePixels > 0) || !(outputPixels > 0)) {
        return 1;
    }
    // Room for frame threads that do not scale perfectly and for sources
    // that decode slower than most.
    constexpr double kHeadroom = 1.3;
    const double share = sourcePixels / (sourcePixels + kEncodingCostPerDecoding * outputPixels);
    // The small epsilon keeps a product that is a whole number up to floating-point error from
    // rounding up one more.
    const int needed = static_cast<int>(std::ceil(kHeadroom * share * processors - 1e-9));
    // With one processor, the lower bound min(2, 1) is 1.
    return std::clamp(needed, std::min(2, processors), processors);
}

// Every error return frees the partly set-up context through CodecContextPtr.
Result<CodecContextPtr> openDecoder(const AVStream* stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) {
        return MediaError::make(
            MediaError::Kind::unsupported,
            std::string("No decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) {
        return MediaError::make(MediaError::Kind::unsupported, "Cannot allocate a decoder");
    }
    int rc = avcodec_parameters_to_context(context.get(), stream->codecpar);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::unsupported, rc, "Bad stream parameters");
    }
    // Giving the decoder the stream's time base lets it interpret packet timestamps in stream
    // ticks.
    context->pkt_timebase = stream->time_base;
    context->thread_count = threads;
    // Both kinds of threading are offered; the decoder uses those its codec supports.
    context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::unsupported, rc,
                                  std::string("Cannot open the ") + codec->name + " decoder");
    }
    return context;
}

// fullRange is only ever set to true and never cleared, so the caller must initialise it.
AVPixelFormat withoutFullRange(AVPixelFormat format, bool& fullRange) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    default: return format;
    }
}

}  // namespace qf::media
