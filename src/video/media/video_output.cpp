// The reader's video output: decodes the first video track over the range and
// renders it through the composition.

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>

extern "C" {
#include <libavutil/cpu.h>
}

#include "video/media/asset_reader.h"
#include "video/media/av_util.h"
#include "video/media/demuxer.h"
#include "video/media/frame_slots.h"
#include "video/media/video_renderer.h"

namespace qf::media {
namespace {

// Pictures rendered ahead of the caller.
constexpr std::size_t kPrefetchDepth = 4;

}  // namespace

struct AssetReaderVideoCompositionOutput::State {
    int stream = -1;
    AVRational timeBase{1, 1};
    CodecContextPtr decoder;
    std::unique_ptr<VideoRenderer> renderer;
    std::int64_t startTicks = 0;
    std::int64_t endTicks = AV_NOPTS_VALUE;  // none: to the end of the track
    std::int64_t trackEndTicks = AV_NOPTS_VALUE;
    std::int64_t slotTicks = 1;  // one slot's duration, rounded up
    FrameSlots slots;
    // The picture on show at the next slot, until it is rendered into it
    // (then the slots keep its rendering for repeats).
    FramePtr candidate;
    FramePtr held;  // a picture waiting while the candidate goes out first
    std::int64_t lastEndTicks = AV_NOPTS_VALUE;
    bool flushed = false;
    bool done = false;
    bool keyFrameSeen = false;  // packets before the first key frame cannot be decoded
};

struct AssetReaderVideoCompositionOutput::Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<SampleBuffer> ready;
    bool ended = false;    // render() gave its last picture
    bool running = false;  // a prefetch task is on its queue
    bool stopped = false;  // the reader is going away
    // Reading serves the transcoder, which works in the background.
    std::shared_ptr<DispatchQueue> queue =
        DispatchQueue::serial("com.brindlewick.quillFrame.video", QoS::background);
};

std::shared_ptr<AssetReaderVideoCompositionOutput> AssetReaderVideoCompositionOutput::make(
    std::vector<AssetTrack> tracks, int outputWidth, int outputHeight) {
    std::shared_ptr<AssetReaderVideoCompositionOutput> output(new AssetReaderVideoCompositionOutput());
    output->tracks_ = std::move(tracks);
    output->outputWidth_ = outputWidth;
    output->outputHeight_ = outputHeight;
    output->prefetch_ = std::make_unique<Prefetch>();
    return output;
}

AssetReaderVideoCompositionOutput::~AssetReaderVideoCompositionOutput() = default;

std::vector<int> AssetReaderVideoCompositionOutput::streams() const {
    // The composition shows the first video track.
    if (tracks_.empty()) {
        return {};
    }
    return {tracks_.front().trackID};
}

std::optional<MediaError> AssetReaderVideoCompositionOutput::prepare(AssetReader& reader) {
    if (outputWidth_ < 2 || outputHeight_ < 2) {
        return MediaError::make(MediaError::Kind::invalidArgument, "The video frame size is missing");
    }
    const AssetTrack& track = tracks_.front();
    auto state = std::make_unique<State>();
    state->stream = track.trackID;
    AVStream* stream = reader.demuxer().stream(state->stream);
    state->timeBase = stream->time_base;
    // Decoding keeps pace with the encoder, no further ahead.
    const int threads =
        transcodingDecoderThreads(static_cast<double>(stream->codecpar->width) * stream->codecpar->height,
                                  static_cast<double>(outputWidth_) * outputHeight_, av_cpu_count());
    Result<CodecContextPtr> decoder = openDecoder(stream, threads);
    if (!decoder) {
        return decoder.error();
    }
    state->decoder = std::move(decoder.value());

    VideoComposition composition;
    if (videoComposition) {
        composition = *videoComposition;
    } else {
        composition.renderSize = track.naturalSize;
    }
    AffineTransform layer = AffineTransform::identity();
    for (const auto& instruction : composition.instructions) {
        for (const auto& layerInstruction : instruction.layerInstructions) {
            if (layerInstruction.trackID == track.trackID) {
                layer = layerInstruction.transform;
            }
        }
    }
    if (composition.renderSize.width <= 0 || composition.renderSize.height <= 0) {
        composition.renderSize = track.naturalSize;
    }
    Size natural = track.naturalSize;
    if (natural.width <= 0 || natural.height <= 0) {
        natural = {static_cast<double>(stream->codecpar->width),
                   static_cast<double>(stream->codecpar->height)};
    }
    state->renderer =
        std::make_unique<VideoRenderer>(layer, natural, composition.renderSize, outputWidth_, outputHeight_);
    AVRational frameDuration{1, 30};
    const MediaTime& fd = composition.frameDuration;
    if (fd.isNumeric() && fd.value > 0 && fd.value <= INT32_MAX) {
        frameDuration = AVRational{static_cast<int>(fd.value), fd.timescale};
    }

    const MediaTime sourceStart = reader.timeRange.start + reader.origin();
    state->startTicks = timeToStream(sourceStart, state->timeBase);
    const MediaTime end = reader.timeRange.end() + reader.origin();
    if (end.isNumeric()) {
        state->endTicks = av_rescale_q_rnd(end.value, AVRational{1, end.timescale}, state->timeBase,
                                           static_cast<AVRounding>(AV_ROUND_UP));
    }
    state->slots =
        FrameSlots(reader.timeRange.start, sourceStart,
                   end.isNumeric() ? end : MediaTime::positiveInfinityTime(), state->timeBase, frameDuration);
    // A last picture of unknown duration still shows for one slot.
    state->slotTicks = std::max<std::int64_t>(
        1, av_rescale_q_rnd(1, frameDuration, state->timeBase, static_cast<AVRounding>(AV_ROUND_UP)));
    state->trackEndTicks = statedStreamEndTicks(reader.demuxer().format(), stream);
    state_ = std::move(state);
    return std::nullopt;
}

std::optional<SampleBuffer> AssetReaderVideoCompositionOutput::produce() {
    // Runs on the caller's queue; waits for the prefetch queue when it is behind.
    Prefetch& p = *prefetch_;
    std::unique_lock lock(p.mutex);
    if (claimPrefetchLocked()) {
        lock.unlock();
        queuePrefetch();
        lock.lock();
    }
    p.changed.wait(lock, [&] { return !p.ready.empty() || p.ended || p.stopped; });
    if (p.ready.empty()) {
        return std::nullopt;
    }
    SampleBuffer sample = std::move(p.ready.front());
    p.ready.pop_front();
    const bool more = claimPrefetchLocked();
    lock.unlock();
    if (more) {
        queuePrefetch();
    }
    return sample;
}

bool AssetReaderVideoCompositionOutput::claimPrefetchLocked() {
    Prefetch& p = *prefetch_;
    if (p.running || p.ended || p.stopped || p.ready.size() >= kPrefetchDepth) {
        return false;
    }
    p.running = true;
    return true;
}

void AssetReaderVideoCompositionOutput::queuePrefetch() {
    // Without the lock: a queue that can no longer run work (dispatch shutting
    // down) lets the task go at once, and its clean-up takes the lock.
    auto self = shared_from_this();
    prefetch_->queue->async(unlessDropped([self] { self->prefetch(); }, [self] { self->prefetchDropped(); }));
}

void AssetReaderVideoCompositionOutput::prefetchDropped() {
    // On the thread that let the task go. No picture comes any more: reading
    // stops as if cancelled, and whoever waits for the prefetch (the next
    // sample, or shutdown) goes on.
    Prefetch& p = *prefetch_;
    std::lock_guard lock(p.mutex);
    if (reader_ != nullptr) {
        reader_->cancelReading();
    }
    p.ended = true;
    p.running = false;
    p.changed.notify_all();
}

void AssetReaderVideoCompositionOutput::prefetch() {
    // Runs on the prefetch queue.
    Prefetch& p = *prefetch_;
    while (true) {
        {
            std::lock_guard lock(p.mutex);
            if (p.stopped || p.ready.size() >= kPrefetchDepth || reader_ == nullptr ||
                reader_->status() != AssetReader::Status::reading) {
                if (reader_ == nullptr || reader_->status() != AssetReader::Status::reading) {
                    p.ended = true;
                }
                break;
            }
        }
        std::optional<SampleBuffer> sample = render();
        std::lock_guard lock(p.mutex);
        if (!sample) {
            p.ended = true;
            break;
        }
        p.ready.push_back(std::move(*sample));
        p.changed.notify_all();
    }
    std::lock_guard lock(p.mutex);
    p.running = false;
    p.changed.notify_all();
}

void AssetReaderVideoCompositionOutput::shutdown() {
    Prefetch& p = *prefetch_;
    std::unique_lock lock(p.mutex);
    p.stopped = true;
    p.changed.notify_all();
    p.changed.wait(lock, [&] { return !p.running; });
    p.ready.clear();
}

std::optional<SampleBuffer> AssetReaderVideoCompositionOutput::render() {
    State& s = *state_;
    auto failWith = [&](MediaError error) -> std::optional<SampleBuffer> {
        reader_->fail(std::move(error));
        s.done = true;
        return std::nullopt;
    };
    auto deliver = [&](Result<SampleBuffer> sample) -> std::optional<SampleBuffer> {
        if (!sample) {
            return failWith(sample.error());
        }
        return std::move(sample.value());
    };
    // The next slot shows the candidate: rendered the first time, that
    // rendering again after.
    auto showCandidate = [&]() -> std::optional<SampleBuffer> {
        if (!s.candidate) {
            return deliver(s.slots.repeatLast());
        }
        Result<FramePtr> rendered = s.renderer->render(*s.candidate);
        s.candidate.reset();
        if (!rendered) {
            return failWith(rendered.error());
        }
        return deliver(s.slots.place(std::move(rendered.value())));
    };
    // Once the source is over, the candidate fills the slots up to the end.
    // A movie with a picture that gives none for the range is not exported
    // as sound alone.
    auto fillToEnd = [&]() -> std::optional<SampleBuffer> {
        if (s.slots.moreSlots() && (s.candidate || s.slots.started())) {
            return showCandidate();
        }
        if (!s.slots.started()) {
            return failWith(MediaError::make(MediaError::Kind::decodeFailed,
                                             "The movie's video shows no picture in the selection"));
        }
        return std::nullopt;
    };
    auto finishAt = [&](std::int64_t endTicks) -> std::optional<SampleBuffer> {
        s.slots.endAt(endTicks);
        return fillToEnd();
    };

    if (s.done) {
        return std::nullopt;
    }
    if (s.slots.ended()) {
        return fillToEnd();
    }
    while (true) {
        FramePtr frame;
        if (s.held) {
            frame = std::move(s.held);
        } else {
            frame = makeFrame();
            const int rc = avcodec_receive_frame(s.decoder.get(), frame.get());
            if (rc == AVERROR_EOF) {
                const std::int64_t end = s.endTicks == AV_NOPTS_VALUE || s.lastEndTicks == AV_NOPTS_VALUE
                                             ? s.lastEndTicks
                                             : std::min(s.lastEndTicks, s.endTicks);
                // A picture from before the range that lasts into it ends the
                // source there; the stated length is only checked against
                // pictures of the range.
                const bool lastsIntoRange = s.candidate && !s.slots.started() &&
                                            s.candidate->best_effort_timestamp < s.startTicks &&
                                            s.lastEndTicks > s.startTicks;
                if (!lastsIntoRange && s.trackEndTicks != AV_NOPTS_VALUE &&
                    s.lastEndTicks != AV_NOPTS_VALUE) {
                    const std::int64_t expected = s.endTicks == AV_NOPTS_VALUE
                                                      ? s.trackEndTicks
                                                      : std::min(s.trackEndTicks, s.endTicks);
                    const double shortBy =
                        static_cast<double>(expected - s.lastEndTicks) * av_q2d(s.timeBase);
                    if (shortBy > kTruncationToleranceSeconds) {
                        return failWith(MediaError::make(MediaError::Kind::decodeFailed,
                                                         "The movie ends early: it is truncated"));
                    }
                }
                return finishAt(end);
            }
            if (rc == AVERROR(EAGAIN)) {
                if (s.flushed) {
                    return failWith(MediaError::make(MediaError::Kind::decodeFailed, "The decoder stalled"));
                }
                PacketPtr packet;
                switch (reader_->demuxer().next(s.stream, packet)) {
                case Demuxer::Next::packet: {
                    if (!s.keyFrameSeen && (packet->flags & AV_PKT_FLAG_KEY) == 0) {
                        break;  // a stream that starts inside a group of pictures
                    }
                    s.keyFrameSeen = true;
                    const std::int64_t when = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
                    const int sent = avcodec_send_packet(s.decoder.get(), packet.get());
                    if (sent < 0 && sent != AVERROR(EAGAIN) && when != AV_NOPTS_VALUE &&
                        when >= s.startTicks) {
                        return failWith(MediaError::fromAv(MediaError::Kind::decodeFailed, sent,
                                                           "The movie's video is damaged"));
                    }
                    break;
                }
                case Demuxer::Next::end:
                    avcodec_send_packet(s.decoder.get(), nullptr);
                    s.flushed = true;
                    break;
                case Demuxer::Next::failed: return failWith(*reader_->demuxer().error());
                }
                continue;
            }
            if (rc < 0) {
                return failWith(
                    MediaError::fromAv(MediaError::Kind::decodeFailed, rc, "The movie's video is damaged"));
            }
        }

        std::int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) {
            pts = s.lastEndTicks != AV_NOPTS_VALUE ? s.lastEndTicks : s.startTicks;
            frame->best_effort_timestamp = pts;
        }
        s.lastEndTicks = pts + (frame->pkt_duration > 0 ? frame->pkt_duration : s.slotTicks);
        if (s.endTicks != AV_NOPTS_VALUE && pts >= s.endTicks) {
            // The candidate shows until this picture, past the end.
            return finishAt(s.endTicks);
        }
        if (pts >= s.startTicks &&
            (frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0)) {
            return failWith(MediaError::make(MediaError::Kind::decodeFailed, "The movie's video is damaged"));
        }
        if ((!s.candidate && !s.slots.started()) || s.slots.showsAtNextSlot(pts)) {
            // The first picture shows from the start, before it begins; a
            // later one on show at the next slot takes the candidate's place.
            s.candidate = std::move(frame);
            continue;
        }
        if (!s.slots.moreSlots()) {
            return finishAt(s.endTicks);
        }
        // The candidate shows until this picture begins.
        s.held = std::move(frame);
        return showCandidate();
    }
}

}  // namespace qf::media
