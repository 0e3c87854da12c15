// The writer's inputs: encoding appended samples and asking for more.

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "video/media/asset_writer.h"
#include "video/media/writer_state.h"

namespace qf::media {
namespace {

// A sample's duration in the encoder's time base: at least one tick, one
// when the sample has none.
std::int64_t durationTicks(const MediaTime& duration, AVRational timeBase) {
    // With a time base of 1/90000, a 1/30 s sample gives 3000 ticks; a one-microsecond sample
    // rounds to 0 ticks and becomes 1.
    if (!duration.isNumeric() || duration.value <= 0) {
        return 1;
    }
    return std::max<std::int64_t>(1,
                                  av_rescale_q(duration.value, AVRational{1, duration.timescale}, timeBase));
}

}  // namespace

AssetWriterInput::AssetWriterInput(MediaType type) : mediaType_(type), state_(std::make_unique<State>()) {}
AssetWriterInput::~AssetWriterInput() = default;

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeVideo(VideoSettings settings) {
    std::shared_ptr<AssetWriterInput> input(new AssetWriterInput(MediaType::video));
    input->state_->video = std::move(settings);
    return input;
}

std::shared_ptr<AssetWriterInput> AssetWriterInput::makeAudio(AudioSettings settings) {
    std::shared_ptr<AssetWriterInput> input(new AssetWriterInput(MediaType::audio));
    input->state_->audio = settings;
    return input;
}

// False until the input is added to a writer and after the writer is gone; while writing it also
// needs budget left in the current run.
bool AssetWriterInput::isReadyForMoreMediaData() const {
    auto writer = state_->writer.lock();
    if (!writer) {
        return false;
    }
    std::lock_guard lock(writer->mutex_);
    return writer->readyLocked(*this) && state_->budget > 0;
}

void AssetWriterInput::requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue,
                                                 std::function<void()> block) {
    // Ignored before addInput, when no writer is attached. pump is then called at once, so a block
    // registered while the input is ready runs without waiting for another event.
    auto writer = state_->writer.lock();
    if (!writer) {
        return;
    }
    {
        std::lock_guard lock(writer->mutex_);
        state_->queue = std::move(queue);
        state_->block = std::move(block);
    }
    writer->pump();
}

bool AssetWriterInput::appendSampleBuffer(const SampleBuffer& sample) {
    auto writer = state_->writer.lock();
    if (!writer || !sample.frame) {
        return false;
    }
    bool ok = false;
    {
        std::lock_guard lock(writer->mutex_);
        State& s = *state_;
        if (writer->state_->status != AssetWriter::Status::writing || s.finished) {
            return false;
        }
        const MediaTime relative = sample.presentationTime - writer->state_->sessionStart;
        // A sample with no numeric time is placed where the previous sample ended.
        const double seconds = relative.isNumeric() ? relative.seconds() : s.lastTime;
        FramePtr frame = makeFrame();
        if (av_frame_ref(frame.get(), sample.frame.get()) < 0) {
            writer->failLocked(MediaError::make(MediaError::Kind::encodeFailed, "Cannot reference a sample"));
            return false;
        }
        if (mediaType_ == MediaType::video) {
            // Seconds become encoder ticks, and pts is kept strictly increasing: if two samples
            // both round to 100, the second is given 101.
            std::int64_t pts = std::llround(seconds * av_q2d(av_inv_q(s.encoder->time_base)));
            if (s.lastVideoPts != AV_NOPTS_VALUE && pts <= s.lastVideoPts) {
                pts = s.lastVideoPts + 1;
            }
            s.lastVideoPts = pts;
            s.frameDurations[pts] = durationTicks(sample.duration, s.encoder->time_base);
            frame->pts = pts;
            // Clearing the picture type lets the encoder choose frame types itself instead of
            // following the source frame's type.
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            ok = writer->encodeLocked(*this, frame.get());
        } else {
            // The audio pts is set from the first sample only and then advances by frame_size per
            // block, so later timestamps do not move the audio. A negative start becomes 0.
            if (s.nextPts == AV_NOPTS_VALUE) {
                s.nextPts = std::max<std::int64_t>(0, std::llround(seconds * s.encoder->sample_rate));
            }
            ok = av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                     frame->nb_samples) >= 0;
            const int frameSize = s.encoder->frame_size;
            // The FIFO regroups audio into blocks of frame_size: with 1024-sample frames and 1500
            // samples queued, one block is encoded and 476 wait for the next append or for
            // finishWritingNow.
            while (ok && av_audio_fifo_size(s.fifo.get()) >= frameSize) {
                FramePtr block = makeFrame();
                block->format = s.encoder->sample_fmt;
                block->sample_rate = s.encoder->sample_rate;
                av_channel_layout_copy(&block->ch_layout, &s.encoder->ch_layout);
                block->nb_samples = frameSize;
                ok = av_frame_get_buffer(block.get(), 0) >= 0 &&
                     av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(block->extended_data),
                                        frameSize) == frameSize;
                block->pts = s.nextPts;
                s.nextPts += frameSize;
                ok = ok && writer->encodeLocked(*this, block.get());
            }
            // When encodeLocked has already recorded its own error the status is no longer
            // writing, and that error stands.
            if (!ok && writer->state_->status == AssetWriter::Status::writing) {
                writer->failLocked(MediaError::make(MediaError::Kind::encodeFailed, "Cannot queue audio"));
            }
        }
        // The end of this sample; readyLocked compares it with the other inputs to keep the tracks
        // interleaved.
        if (sample.duration.isNumeric()) {
            s.lastTime = seconds + sample.duration.seconds();
        } else {
            s.lastTime = seconds;
        }
        --s.budget;
    }
    writer->pump();
    return ok;
}

void AssetWriterInput::markAsFinished() {
    auto writer = state_->writer.lock();
    if (!writer) {
        return;
    }
    {
        std::lock_guard lock(writer->mutex_);
        // A finished input is never ready and refuses appends. pump runs so inputs held back by
        // this one can be queued.
        state_->finished = true;
    }
    writer->pump();
}

}  // namespace qf::media
