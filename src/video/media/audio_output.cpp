// The reader's audio output: decodes every audio track over the range,
// resamples each to 44,100 Hz stereo planar float and mixes them.

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include "video/media/asset_reader.h"
#include "video/media/av_util.h"
#include "video/media/demuxer.h"

namespace qf::media {
namespace {

// At most kChunk samples per output buffer; each track's FIFO starts with room for four chunks.
constexpr int kChunk = 1024;
constexpr AVSampleFormat kFormat = AV_SAMPLE_FMT_FLTP;

// Every buffer handed on or mixed here is 44,100 Hz planar float in the default stereo layout.
Result<FramePtr> allocateSamples(int count) {
    FramePtr frame = makeFrame();
    frame->format = kFormat;
    frame->sample_rate = AssetReaderAudioMixOutput::kSampleRate;
    av_channel_layout_default(&frame->ch_layout, AssetReaderAudioMixOutput::kChannels);
    frame->nb_samples = count;
    const int rc = av_frame_get_buffer(frame.get(), 0);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "Cannot allocate audio");
    }
    return frame;
}

}  // namespace

// One decoding pipeline per audio track, each filling its own FIFO, plus the mix's progress
// through the range.
struct AssetReaderAudioMixOutput::State {
    struct Track {
        int stream = -1;
        AVRational timeBase{1, 1};
        CodecContextPtr decoder;
        ResampleContextPtr resampler;
        AudioFifoPtr fifo;
        float volume = 1.0f;
        bool started = false;
        bool flushed = false;
        bool ended = false;
        // Negative while the decoder is still turning out frames from before the range start;
        // append drops those samples.
        std::int64_t position = 0;   // output samples from the range start
        std::int64_t expected = -1;  // samples the track should give, when known
    };
    std::vector<Track> tracks;
    MediaTime rangeStart;     // asset time
    MediaTime streamStart;    // the same instant in stream time
    std::int64_t total = -1;  // samples in the range; -1: to the end
    // Samples already handed out; also the next buffer's pts and its offset from the range start.
    std::int64_t mixed = 0;
    bool done = false;
};

std::shared_ptr<AssetReaderAudioMixOutput> AssetReaderAudioMixOutput::make(std::vector<AssetTrack> tracks) {
    std::shared_ptr<AssetReaderAudioMixOutput> output(new AssetReaderAudioMixOutput());
    output->tracks_ = std::move(tracks);
    return output;
}

AssetReaderAudioMixOutput::~AssetReaderAudioMixOutput() = default;

std::vector<int> AssetReaderAudioMixOutput::streams() const {
    std::vector<int> result;
    for (const auto& track : tracks_) {
        result.push_back(track.trackID);
    }
    return result;
}

std::optional<MediaError> AssetReaderAudioMixOutput::prepare(AssetReader& reader) {
    auto state = std::make_unique<State>();
    // streamStart maps the range start into the container's stream time, and packet and frame
    // times are compared with it. A 2 s range gives total = 88,200 samples; an infinite duration
    // leaves total at -1.
    state->rangeStart = reader.timeRange.start;
    state->streamStart = reader.timeRange.start + reader.origin();
    const MediaTime length = reader.timeRange.duration;
    if (length.isNumeric()) {
        state->total = length.convertScale(kSampleRate).value;
    }
    for (const auto& assetTrack : tracks_) {
        State::Track track;
        track.stream = assetTrack.trackID;
        AVStream* stream = reader.demuxer().stream(track.stream);
        track.timeBase = stream->time_base;
        // Sound decodes far faster than it is needed: one thread.
        Result<CodecContextPtr> decoder = openDecoder(stream, 1);
        if (!decoder) {
            return decoder.error();
        }
        track.decoder = std::move(decoder.value());
        track.fifo.reset(av_audio_fifo_alloc(kFormat, kChannels, kChunk * 4));
        if (!track.fifo) {
            return MediaError::make(MediaError::Kind::decodeFailed, "Cannot allocate audio");
        }
        if (audioMix) {
            // When several parameters name the same track, the last one wins.
            for (const auto& parameters : audioMix->inputParameters) {
                if (parameters.trackID == assetTrack.trackID) {
                    track.volume = parameters.volume;
                }
            }
        }
        // When the container states where the stream ends, expected is the number of samples from
        // the range start to that end, capped at total; produce uses it to tell a truncated movie.
        const std::int64_t endTicks = statedStreamEndTicks(reader.demuxer().format(), stream);
        if (endTicks != AV_NOPTS_VALUE) {
            const MediaTime end = timeFromStream(endTicks, stream->time_base);
            const std::int64_t available = (end - state->streamStart).convertScale(kSampleRate).value;
            track.expected = state->total < 0 ? available : std::min(available, state->total);
        }
        state->tracks.push_back(std::move(track));
    }
    state_ = std::move(state);
    return std::nullopt;
}

namespace {

// Appends converted samples that fall inside [0, total) to the track's queue.
bool append(AssetReaderAudioMixOutput::State& s, AssetReaderAudioMixOutput::State::Track& track,
            const AVFrame& converted) {
    // With position -300 and 1024 converted samples, from = 300, so 724 samples are queued and
    // position becomes 724. With total 1000 and position 900, only 100 are queued, and the track
    // ends because position reaches 1924.
    const std::int64_t count = converted.nb_samples;
    const std::int64_t from = std::max<std::int64_t>(0, -track.position);
    std::int64_t to = count;
    if (s.total >= 0) {
        to = std::min<std::int64_t>(count, s.total - track.position);
    }
    if (to > from) {
        void* planes[AssetReaderAudioMixOutput::kChannels];
        for (int c = 0; c < AssetReaderAudioMixOutput::kChannels; ++c) {
            // The planes are planar float, so each channel's start moves by from floats.
            planes[c] = converted.extended_data[c] + from * static_cast<std::int64_t>(sizeof(float));
        }
        if (av_audio_fifo_write(track.fifo.get(), planes, static_cast<int>(to - from)) < 0) {
            return false;
        }
    }
    track.position += count;
    if (s.total >= 0 && track.position >= s.total) {
        track.ended = true;
    }
    return true;
}

}  // namespace

// Each call first fills every track's FIFO to want samples, decoding and resampling as needed,
// then mixes one buffer from what the tracks hold.
std::optional<SampleBuffer> AssetReaderAudioMixOutput::produce() {
    State& s = *state_;
    auto failWith = [&](MediaError error) -> std::optional<SampleBuffer> {
        reader_->fail(std::move(error));
        s.done = true;
        return std::nullopt;
    };
    if (s.done || (s.total >= 0 && s.mixed >= s.total)) {
        return std::nullopt;
    }
    // Near the end of a bounded range the request shrinks: with total 2500 and mixed 2048, want is
    // 452.
    const int want =
        s.total >= 0 ? static_cast<int>(std::min<std::int64_t>(kChunk, s.total - s.mixed)) : kChunk;

    for (auto& track : s.tracks) {
        FramePtr decoded = makeFrame();
        while (!track.ended && av_audio_fifo_size(track.fifo.get()) < want) {
            int rc = avcodec_receive_frame(track.decoder.get(), decoded.get());
            if (rc == AVERROR(EAGAIN)) {
                // A flushed decoder that still asks for input would make this loop spin, so it is
                // treated as a failure.
                if (track.flushed) {
                    return failWith(MediaError::make(MediaError::Kind::decodeFailed, "The decoder stalled"));
                }
                PacketPtr packet;
                switch (reader_->demuxer().next(track.stream, packet)) {
                case Demuxer::Next::packet: {
                    const int sent = avcodec_send_packet(track.decoder.get(), packet.get());
                    const MediaTime when = timeFromStream(packet->pts, track.timeBase);
                    // Send errors are tolerated for packets before the range start or with no
                    // valid time; only damage inside the range fails the read.
                    if (sent < 0 && sent != AVERROR(EAGAIN) && when.isValid() && when >= s.streamStart) {
                        return failWith(MediaError::fromAv(MediaError::Kind::decodeFailed, sent,
                                                           "The movie's audio is damaged"));
                    }
                    break;
                }
                case Demuxer::Next::end:
                    // A null packet flushes the decoder: it returns its remaining frames and then
                    // EOF.
                    avcodec_send_packet(track.decoder.get(), nullptr);
                    track.flushed = true;
                    break;
                case Demuxer::Next::failed: return failWith(*reader_->demuxer().error());
                }
                continue;
            }
            if (rc == AVERROR_EOF) {
                track.ended = true;
                // Only a track that produced samples is judged. If the stream was stated to reach
                // 88,200 samples but stopped at 44,100, it is 1 s short, and beyond the tolerance
                // that is truncation.
                if (track.expected >= 0 && track.started &&
                    static_cast<double>(track.expected - track.position) / kSampleRate >
                        kTruncationToleranceSeconds) {
                    return failWith(MediaError::make(MediaError::Kind::decodeFailed,
                                                     "The movie ends early: it is truncated"));
                }
                break;
            }
            if (rc < 0) {
                return failWith(
                    MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "The movie's audio is damaged"));
            }
            // The resampler is built once, from the first decoded frame's format, rate and layout;
            // an unspecified layout is replaced by the default layout for its channel count, at
            // least one channel.
            if (!track.resampler) {
                AVChannelLayout inLayout{};
                if (decoded->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC ||
                    decoded->ch_layout.nb_channels == 0) {
                    av_channel_layout_default(&inLayout, std::max(1, decoded->ch_layout.nb_channels));
                } else {
                    av_channel_layout_copy(&inLayout, &decoded->ch_layout);
                }
                AVChannelLayout outLayout{};
                av_channel_layout_default(&outLayout, kChannels);
                SwrContext* raw = nullptr;
                rc = swr_alloc_set_opts2(&raw, &outLayout, kFormat, kSampleRate, &inLayout,
                                         static_cast<AVSampleFormat>(decoded->format), decoded->sample_rate,
                                         0, nullptr);
                av_channel_layout_uninit(&inLayout);
                av_channel_layout_uninit(&outLayout);
                track.resampler.reset(raw);
                if (rc < 0 || (rc = swr_init(raw)) < 0) {
                    return failWith(MediaError::fromAv(MediaError::Kind::unsupported, rc,
                                                       "Cannot convert the movie's audio"));
                }
            }
            if (!track.started) {
                track.started = true;
                // The first frame fixes the position: its time from streamStart in output samples.
                // A decoder that starts at an earlier key frame gives a negative position, and
                // append drops that part.
                const MediaTime when = timeFromStream(decoded->best_effort_timestamp, track.timeBase);
                track.position = when.isValid() ? (when - s.streamStart).convertScale(kSampleRate).value : 0;
                // A track that begins 0.5 s after the range start has position 22,050: that many
                // silent samples are queued, counted from position 0, so its sound lands at the
                // right time in the mix.
                if (track.position > 0) {
                    // The track starts after the range: silence until it does.
                    Result<FramePtr> silence = allocateSamples(
                        static_cast<int>(std::min<std::int64_t>(track.position, INT32_MAX / 4)));
                    if (!silence) {
                        return failWith(silence.error());
                    }
                    av_samples_set_silence(silence.value()->extended_data, 0, silence.value()->nb_samples,
                                           kChannels, kFormat);
                    track.position = 0;
                    append(s, track, *silence.value());
                }
            }
            // The estimate covers the samples still buffered in the resampler too; at least one
            // sample is allocated even when it is 0.
            const int capacity = swr_get_out_samples(track.resampler.get(), decoded->nb_samples);
            Result<FramePtr> converted = allocateSamples(std::max(capacity, 1));
            if (!converted) {
                return failWith(converted.error());
            }
            rc = swr_convert(track.resampler.get(), converted.value()->extended_data, capacity,
                             const_cast<const std::uint8_t**>(decoded->extended_data), decoded->nb_samples);
            av_frame_unref(decoded.get());
            if (rc < 0) {
                return failWith(MediaError::fromAv(MediaError::Kind::decodeFailed, rc,
                                                   "Cannot convert the movie's audio"));
            }
            // swr_convert returns how many samples it actually wrote, which can be fewer than
            // capacity.
            converted.value()->nb_samples = rc;
            if (!append(s, track, *converted.value())) {
                return failWith(MediaError::make(MediaError::Kind::decodeFailed, "Cannot queue audio"));
            }
        }
    }

    // Mix what every track can give; a finished track adds silence.
    int count = want;
    // Open tracks limit count to the fewest samples they hold, so none of them is padded, while
    // ended tracks give what they have and silence for the rest. With want 1024, an open track
    // holding 1024 and an ended track holding 300, 1024 samples are mixed and the last 724 of them
    // have only the open track. Once every track has ended, the longest queue decides.
    bool anyOpen = false;
    int longest = 0;
    for (auto& track : s.tracks) {
        const int queued = av_audio_fifo_size(track.fifo.get());
        longest = std::max(longest, queued);
        if (!track.ended) {
            anyOpen = true;
            count = std::min(count, queued);
        }
    }
    if (!anyOpen) {
        count = std::min(want, longest);
    }
    // Nothing left in any track: the output is finished and returns none from now on.
    if (count <= 0) {
        s.done = true;
        return std::nullopt;
    }
    Result<FramePtr> mix = allocateSamples(count);
    // part is the read buffer reused for every track before its samples are added into mix.
    Result<FramePtr> part = allocateSamples(count);
    if (!mix || !part) {
        return failWith(MediaError::make(MediaError::Kind::decodeFailed, "Cannot allocate audio"));
    }
    av_samples_set_silence(mix.value()->extended_data, 0, count, kChannels, kFormat);
    for (auto& track : s.tracks) {
        // An ended track can give fewer than count samples; the rest of the mix keeps its silence.
        const int got = av_audio_fifo_read(track.fifo.get(),
                                           reinterpret_cast<void**>(part.value()->extended_data), count);
        for (int c = 0; c < kChannels; ++c) {
            auto* out = reinterpret_cast<float*>(mix.value()->extended_data[c]);
            const auto* in = reinterpret_cast<const float*>(part.value()->extended_data[c]);
            for (int i = 0; i < got; ++i) {
                out[i] += in[i] * track.volume;
            }
        }
    }
    // Clipping to [-1, 1] is applied only when several tracks are summed; a single track, scaled
    // by its volume, is passed on unclipped.
    if (s.tracks.size() > 1) {
        for (int c = 0; c < kChannels; ++c) {
            auto* out = reinterpret_cast<float*>(mix.value()->extended_data[c]);
            for (int i = 0; i < count; ++i) {
                out[i] = std::clamp(out[i], -1.0f, 1.0f);
            }
        }
    }
    SampleBuffer sample;
    sample.mediaType = MediaType::audio;
    // Times are in asset time from the range start: a range starting at 10 s with 44,100 samples
    // already mixed gives a buffer at 11 s, and its pts counts samples.
    sample.presentationTime = s.rangeStart + MediaTime::make(s.mixed, kSampleRate);
    sample.duration = MediaTime::make(count, kSampleRate);
    sample.frame = std::move(mix.value());
    sample.frame->pts = s.mixed;
    s.mixed += count;
    return sample;
}

}  // namespace qf::media
