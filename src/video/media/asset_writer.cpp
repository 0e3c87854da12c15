/*
 * Writes a new movie through an FFmpeg output context, one encoder and stream per input. make
 * checks the file type and path; inputs are added while the status is unknown; startWriting opens
 * the encoders, creates the file and writes the header; finishWritingNow flushes leftover audio
 * and the encoders and writes the trailer. Samples reach the encoders through encodeLocked and
 * writePacketsLocked, which run with mutex_ held and turn any error into failLocked. pump drives
 * the pull loop: after each change of state it queues the block of every input that should run,
 * and each run calls pump again. The status, error, output context and every input's flags are
 * shared and guarded by mutex_.
 */
#include "video/media/asset_writer.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

#include "platform/core/file_descriptor.h"
#include "video/media/writer_encoders.h"
#include "video/media/writer_state.h"

namespace qf::media {
namespace {

// Maps the public file-type constant to an FFmpeg muxer name; any other type gives an empty name,
// which make rejects.
std::string muxerFor(const std::string& fileType) {
    if (fileType == FileType::mpeg4) return "mp4";
    if (fileType == FileType::quickTimeMovie) return "mov";
    return {};
}

}  // namespace

// The path is made absolute before the checks, so exists and parent_path look at the place where
// startWriting will create the file. An existing file is reported before a missing folder.
Result<std::shared_ptr<AssetWriter>> AssetWriter::make(std::filesystem::path url,
                                                       const std::string& fileType) {
    const std::string muxer = muxerFor(fileType);
    if (muxer.empty()) {
        return MediaError::make(MediaError::Kind::unsupported, "Unknown output file type " + fileType);
    }
    std::error_code ec;
    url = std::filesystem::absolute(url, ec);
    if (ec) {
        return MediaError::make(MediaError::Kind::writeFailed, "No folder for " + url.string());
    }
    if (std::filesystem::exists(url, ec)) {
        return MediaError::make(MediaError::Kind::writeFailed, "A file already exists at " + url.string());
    }
    if (!url.has_parent_path() || !std::filesystem::is_directory(url.parent_path(), ec)) {
        return MediaError::make(MediaError::Kind::writeFailed, "No folder for " + url.string());
    }
    std::shared_ptr<AssetWriter> writer(new AssetWriter(std::move(url), muxer));
    // The weak self-reference lets addInput attach inputs and lets pump and finishWriting capture
    // the writer without the class deriving from enable_shared_from_this.
    writer->self_ = writer;
    return writer;
}

AssetWriter::AssetWriter(std::filesystem::path url, std::string muxer)
    : url_(std::move(url)), muxer_(std::move(muxer)), state_(std::make_unique<State>()) {}

AssetWriter::~AssetWriter() = default;

// Accepted only before startWriting, only for an input with no writer reference yet (an expired
// weak reference), and only one input per media type, so there is at most one video and one audio
// track.
bool AssetWriter::canAddInput(const AssetWriterInput& input) const {
    std::lock_guard lock(mutex_);
    if (state_->status != Status::unknown || !input.state_->writer.expired()) {
        return false;
    }
    for (const auto& existing : inputs_) {
        if (existing->mediaType() == input.mediaType()) {
            return false;  // one track of each kind
        }
    }
    return true;
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input) {
    // canAddInput takes the lock itself, so it is called before locking here; a null or refused
    // input is ignored without a report.
    if (!input || !canAddInput(*input)) {
        return;
    }
    std::lock_guard lock(mutex_);
    input->state_->writer = self_;
    inputs_.push_back(std::move(input));
}

AssetWriter::Status AssetWriter::status() const {
    std::lock_guard lock(mutex_);
    return state_->status;
}

std::optional<MediaError> AssetWriter::error() const {
    std::lock_guard lock(mutex_);
    return state_->error;
}

void AssetWriter::failLocked(MediaError error) {
    // Only the first failure while unknown or writing is recorded; later errors, and errors after
    // completion or cancellation, leave status and error as they are.
    if (state_->status == Status::unknown || state_->status == Status::writing) {
        state_->status = Status::failed;
        state_->error = std::move(error);
        state_->output.reset();  // closes the file
    }
}

bool AssetWriter::startWriting() {
    {
        std::lock_guard lock(mutex_);
        if (state_->status != Status::unknown) {
            return false;
        }
        AVFormatContext* raw = nullptr;
        int rc = avformat_alloc_output_context2(&raw, nullptr, muxer_.c_str(), url_.c_str());
        if (rc < 0 || raw == nullptr) {
            failLocked(MediaError::fromAv(MediaError::Kind::unsupported, rc, "Cannot create the container"));
            return false;
        }
        state_->output.reset(raw);
        // Encoders must be told about global headers before they open, so the muxer's flag is read
        // before any encoder is created.
        const bool globalHeader = (raw->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        for (auto& input : inputs_) {
            AssetWriterInput::State& s = *input->state_;
            Result<CodecContextPtr> encoder =
                s.video ? openVideoEncoder(*s.video, globalHeader) : openAudioEncoder(*s.audio, globalHeader);
            if (!encoder) {
                failLocked(encoder.error());
                return false;
            }
            s.encoder = std::move(encoder.value());
            s.stream = avformat_new_stream(raw, nullptr);
            if (s.stream == nullptr) {
                failLocked(MediaError::make(MediaError::Kind::writeFailed, "Cannot add a track"));
                return false;
            }
            // The stream's parameters are copied from the opened encoder, so each encoder must be
            // open before its stream is described.
            avcodec_parameters_from_context(s.stream->codecpar, s.encoder.get());
            // The muxer may change the stream time base when it writes the header, which is why
            // writePacketsLocked rescales every packet.
            s.stream->time_base = s.encoder->time_base;
            if (s.video) {
                s.stream->sample_aspect_ratio = s.encoder->sample_aspect_ratio;
            } else {
                // The FIFO starts with room for two encoder frames; appendSampleBuffer regroups
                // incoming audio into frame_size blocks through it.
                s.fifo.reset(av_audio_fifo_alloc(s.encoder->sample_fmt, s.encoder->ch_layout.nb_channels,
                                                 s.encoder->frame_size * 2));
                if (!s.fifo) {
                    failLocked(MediaError::make(MediaError::Kind::writeFailed, "Cannot allocate audio"));
                    return false;
                }
            }
        }
        for (const auto& item : metadata) {
            av_dict_set(&raw->metadata, item.key.c_str(), item.value.c_str(), 0);
        }
        // The movie is the user's alone: FFmpeg would make the file 0666 less
        // the umask (readable by all), so it is made here 0600, then opened.
        const FileDescriptor made(
            ::open(url_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        // The 0600 descriptor only creates the file: O_EXCL fails if a file has appeared since
        // make, O_NOFOLLOW refuses a symbolic link. avio_open then reopens the same path, and made
        // closes its descriptor when the scope ends. A failed open reports errno as an FFmpeg
        // error code.
        rc = made.valid() ? avio_open(&raw->pb, url_.c_str(), AVIO_FLAG_WRITE) : AVERROR(errno);
        if (rc < 0) {
            failLocked(
                MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot create " + url_.string()));
            return false;
        }
        AVDictionary* rawOptions = nullptr;
        if (shouldOptimizeForNetworkUse) {
            av_dict_set(&rawOptions, "movflags", "+faststart", 0);
        }
        rc = avformat_write_header(raw, &rawOptions);
        // The muxer leaves the options it did not take in rawOptions; wrapping them frees them
        // whether or not the header was written.
        const DictionaryPtr unused(rawOptions);  // the options the muxer did not take
        if (rc < 0) {
            failLocked(
                MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot write the movie header"));
            return false;
        }
        // The status becomes writing only once the header is written. pump runs after the lock is
        // released because it takes the lock itself; it queues the blocks already registered.
        state_->status = Status::writing;
    }
    pump();
    return true;
}

void AssetWriter::startSession(const MediaTime& sourceTime) {
    std::lock_guard lock(mutex_);
    // A non-numeric time falls back to zero. appendSampleBuffer subtracts this start from every
    // presentation time: with a session at 10 s, a sample at 12.5 s is encoded at 2.5 s.
    state_->sessionStart = sourceTime.isNumeric() ? sourceTime : MediaTime::zero();
}

// Drains every packet the encoder has ready. EAGAIN (it needs more input) and EOF (it is fully
// flushed) both end the loop with success.
bool AssetWriter::writePacketsLocked(AssetWriterInput& input) {
    AssetWriterInput::State& s = *input.state_;
    PacketPtr packet = makePacket();
    while (true) {
        int rc = avcodec_receive_packet(s.encoder.get(), packet.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            failLocked(MediaError::fromAv(MediaError::Kind::encodeFailed, rc, "The encoder failed"));
            return false;
        }
        if (s.video) {
            // libx264 hands out packets without a duration; without one the
            // muxer ends the track at the last frame's start.
            const auto found = s.frameDurations.find(packet->pts);
            // The map is keyed by the pts appendSampleBuffer gave each frame. An entry is erased
            // once its packet appears, so the map holds only frames still inside the encoder, and
            // a duration the encoder did set is kept.
            if (found != s.frameDurations.end()) {
                if (packet->duration <= 0) {
                    packet->duration = found->second;
                }
                s.frameDurations.erase(found);
            }
        }
        av_packet_rescale_ts(packet.get(), s.encoder->time_base, s.stream->time_base);
        packet->stream_index = s.stream->index;
        // Interleaved writing buffers packets across the streams and passes them to the muxer in
        // order.
        rc = av_interleaved_write_frame(state_->output.get(), packet.get());
        if (rc < 0) {
            failLocked(
                MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot write " + url_.string()));
            return false;
        }
    }
}

bool AssetWriter::encodeLocked(AssetWriterInput& input, AVFrame* frame) {
    // A null frame flushes the encoder. EOF from the send means it was already flushed and is not
    // an error; the packets are drained either way.
    const int rc = avcodec_send_frame(input.state_->encoder.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF) {
        failLocked(MediaError::fromAv(MediaError::Kind::encodeFailed, rc, "The encoder refused a frame"));
        return false;
    }
    return writePacketsLocked(input);
}

void AssetWriter::finishWriting(std::function<void()> completion) {
    auto self = self_.lock();
    // Writing is the transcoder's, which works in the background.
    DispatchQueue::global(QoS::background)->async([self, completion = std::move(completion)] {
        // Runs on the background global queue.
        self->finishWritingNow();
        if (completion) {
            completion();
        }
    });
}

void AssetWriter::finishWritingNow() {
    {
        std::lock_guard lock(mutex_);
        // Only a writer that is writing is finished, so a second call, or a call after failure or
        // cancellation, leaves the file alone.
        if (state_->status != Status::writing) {
            return;
        }
        for (auto& input : inputs_) {
            AssetWriterInput::State& s = *input->state_;
            // Audio left in the FIFO is shorter than one encoder frame; it goes out as a last
            // short frame before the flush. Its pts follows on directly from the full frames
            // already encoded.
            if (s.fifo && av_audio_fifo_size(s.fifo.get()) > 0) {
                const int remaining = av_audio_fifo_size(s.fifo.get());
                FramePtr block = makeFrame();
                block->format = s.encoder->sample_fmt;
                block->sample_rate = s.encoder->sample_rate;
                av_channel_layout_copy(&block->ch_layout, &s.encoder->ch_layout);
                block->nb_samples = remaining;
                if (av_frame_get_buffer(block.get(), 0) < 0) {
                    failLocked(MediaError::make(MediaError::Kind::encodeFailed, "Cannot allocate audio"));
                    return;
                }
                av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(block->extended_data), remaining);
                block->pts = s.nextPts == AV_NOPTS_VALUE ? 0 : s.nextPts;
                if (!encodeLocked(*input, block.get())) {
                    return;
                }
            }
            // Null flushes this input's encoder, so the frames it still holds become packets
            // before the trailer.
            if (!encodeLocked(*input, nullptr)) {
                return;
            }
        }
        // The trailer is written only after every encoder is flushed, so the last packets are in
        // the file; with faststart the muxer moves the index to the front at this point.
        int rc = av_write_trailer(state_->output.get());
        if (rc < 0) {
            failLocked(
                MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot complete " + url_.string()));
            return;
        }
        // The I/O context is closed explicitly so that a failure to flush or close the file is
        // reported, not lost.
        rc = avio_closep(&state_->output->pb);
        state_->output.reset();
        if (rc < 0) {
            failLocked(
                MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot close " + url_.string()));
            return;
        }
        // After completion readyLocked reports each unfinished input ready, so pump gives it one
        // last call in which it can see the status.
        state_->status = Status::completed;
    }
    pump();
}

void AssetWriter::cancelWriting() {
    {
        std::lock_guard lock(mutex_);
        // Cancelling works only from unknown or writing. The file is closed and left on disk.
        if (state_->status != Status::unknown && state_->status != Status::writing) {
            return;
        }
        state_->status = Status::cancelled;
        state_->output.reset();
    }
    pump();
}

// While writing, an input is ready when it is unfinished and not ahead of any other unfinished
// input by more than kInterleaveSeconds. With a tolerance of 0.5 s, video ending at 3.0 s waits
// while audio ends at 2.4 s, since 3.0 > 2.9, and the audio input stays ready. Before startWriting
// nothing is ready; after the writer stops, every unfinished input is.
bool AssetWriter::readyLocked(const AssetWriterInput& input) const {
    const AssetWriterInput::State& s = *input.state_;
    switch (state_->status) {
    case Status::unknown: return false;
    case Status::writing: break;
    default: return !s.finished;
    }
    if (s.finished) {
        return false;
    }
    for (const auto& other : inputs_) {
        if (other.get() != &input && !other->state_->finished &&
            s.lastTime > other->state_->lastTime + kInterleaveSeconds) {
            return false;
        }
    }
    return true;
}

void AssetWriter::pump() {
    std::vector<std::shared_ptr<AssetWriterInput>> due;
    {
        std::lock_guard lock(mutex_);
        const bool stopped = state_->status != Status::unknown && state_->status != Status::writing;
        for (auto& input : inputs_) {
            AssetWriterInput::State& s = *input->state_;
            // An input needs a registered queue and block, must not be queued already, and must be
            // ready.
            if (!s.block || !s.queue || s.scheduled || !readyLocked(*input)) {
                continue;
            }
            // Once the writer has stopped, each input is called once more at most, so a caller's
            // loop ends instead of being called again and again.
            if (stopped) {
                if (s.calledAfterStop) {
                    continue;
                }
                s.calledAfterStop = true;
            }
            s.scheduled = true;
            due.push_back(input);
        }
    }
    // Dispatched outside the lock: the block calls back into the input's methods, which take
    // mutex_.
    for (auto& input : due) {
        // A queued call holds only a weak reference, so it does not keep the writer alive; if the
        // writer is gone the block is skipped.
        std::weak_ptr<AssetWriter> weak = self_;
        input->state_->queue->async([weak, input] {
            // Runs on the queue given to requestMediaDataWhenReady.
            auto writer = weak.lock();
            if (!writer) {
                return;
            }
            std::function<void()> block;
            {
                std::lock_guard lock(writer->mutex_);
                input->state_->scheduled = false;
                // Every run refills the budget. appendSampleBuffer spends one unit per sample and
                // isReadyForMoreMediaData needs a positive budget, so one run appends at most
                // kBudget samples before it yields the queue.
                input->state_->budget = kBudget;
                // The block is copied under the lock and called without it.
                block = input->state_->block;
            }
            // Withdrawn since it was scheduled: nothing to call.
            if (block) {
                block();
            }
            // Pumps again after the block, so an input that is still ready is queued for another
            // run.
            writer->pump();
        });
    }
}

}  // namespace qf::media
