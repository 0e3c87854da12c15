#include "video/media/asset_writer.h"

#include <cmath>
#include <system_error>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "video/media/av_types.h"
#include "video/media/av_util.h"

namespace qf::media {
namespace {

// Inputs stay within this much of each other, so the muxer's interleaving
// queue stays short.
constexpr double kInterleaveSeconds = 0.5;
// Samples one call of a data-request block may append before the input
// reports itself not ready and the block goes back to its queue, so that
// other work on the queue (a cancellation) is not held up.
constexpr int kBudget = 8;

std::string muxerFor(const std::string& fileType) {
    if (fileType == FileType::mpeg4) return "mp4";
    if (fileType == FileType::quickTimeMovie) return "mov";
    return {};
}

}  // namespace

struct AssetWriterInput::State {
    std::optional<VideoSettings> video;
    std::optional<AudioSettings> audio;
    std::weak_ptr<AssetWriter> writer;
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
    AudioFifoPtr fifo;
    std::int64_t nextPts = AV_NOPTS_VALUE;
    std::int64_t lastVideoPts = AV_NOPTS_VALUE;
    double lastTime = 0;  // end of the last sample, seconds after the session start
    bool finished = false;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> block;
    bool scheduled = false;
    bool calledAfterStop = false;
    int budget = kBudget;
};

struct AssetWriter::State {
    OutputFormatPtr output;
    Status status = Status::unknown;
    std::optional<MediaError> error;
    MediaTime sessionStart = MediaTime::zero();
    bool headerWritten = false;
};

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
        const double seconds = relative.isNumeric() ? relative.seconds() : s.lastTime;
        FramePtr frame = makeFrame();
        if (av_frame_ref(frame.get(), sample.frame.get()) < 0) {
            writer->failLocked(MediaError::make(MediaError::Kind::encodeFailed, "Cannot reference a sample"));
            return false;
        }
        if (mediaType_ == MediaType::video) {
            std::int64_t pts = std::llround(seconds * av_q2d(av_inv_q(s.encoder->time_base)));
            if (s.lastVideoPts != AV_NOPTS_VALUE && pts <= s.lastVideoPts) {
                pts = s.lastVideoPts + 1;
            }
            s.lastVideoPts = pts;
            frame->pts = pts;
            frame->pict_type = AV_PICTURE_TYPE_NONE;
            ok = writer->encodeLocked(*this, frame.get());
        } else {
            if (s.nextPts == AV_NOPTS_VALUE) {
                s.nextPts = std::max<std::int64_t>(0, std::llround(seconds * s.encoder->sample_rate));
            }
            ok = av_audio_fifo_write(s.fifo.get(), reinterpret_cast<void**>(frame->extended_data),
                                     frame->nb_samples) >= 0;
            const int frameSize = s.encoder->frame_size;
            while (ok && av_audio_fifo_size(s.fifo.get()) >= frameSize) {
                FramePtr block = makeFrame();
                block->format = s.encoder->sample_fmt;
                block->sample_rate = s.encoder->sample_rate;
                av_channel_layout_copy(&block->ch_layout, &s.encoder->ch_layout);
                block->nb_samples = frameSize;
                ok = av_frame_get_buffer(block.get(), 0) >= 0 &&
                     av_audio_fifo_read(s.fifo.get(), reinterpret_cast<void**>(block->extended_data), frameSize) == frameSize;
                block->pts = s.nextPts;
                s.nextPts += frameSize;
                ok = ok && writer->encodeLocked(*this, block.get());
            }
            if (!ok && writer->state_->status == AssetWriter::Status::writing) {
                writer->failLocked(MediaError::make(MediaError::Kind::encodeFailed, "Cannot queue audio"));
            }
        }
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
        state_->finished = true;
    }
    writer->pump();
}

Result<std::shared_ptr<AssetWriter>> AssetWriter::make(std::filesystem::path url, const std::string& fileType) {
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
    writer->self_ = writer;
    return writer;
}

AssetWriter::AssetWriter(std::filesystem::path url, std::string muxer)
    : url_(std::move(url)), muxer_(std::move(muxer)), state_(std::make_unique<State>()) {}

AssetWriter::~AssetWriter() = default;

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
    if (state_->status == Status::unknown || state_->status == Status::writing) {
        state_->status = Status::failed;
        state_->error = std::move(error);
        state_->output.reset();  // closes the file
    }
}

namespace {

Result<CodecContextPtr> openVideoEncoder(const VideoSettings& settings, bool globalHeader) {
    if (settings.codec != VideoCodec::h264) {
        return MediaError::make(MediaError::Kind::unsupported, "Unsupported video codec " + settings.codec);
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return MediaError::make(MediaError::Kind::unsupported, "The libx264 encoder is not available");
    }
    const long width = std::lround(settings.width) & ~1L;
    const long height = std::lround(settings.height) & ~1L;
    if (width < 2 || height < 2 || width > 16384 || height > 16384) {
        return MediaError::make(MediaError::Kind::invalidArgument, "Invalid video frame size");
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = static_cast<int>(width);
    context->height = static_cast<int>(height);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    const VideoCompressionProperties& props = settings.compressionProperties;
    AVRational frameDuration{1, 30};
    if (props.expectedSourceFrameDuration && props.expectedSourceFrameDuration->isNumeric() &&
        props.expectedSourceFrameDuration->value > 0 && props.expectedSourceFrameDuration->value <= INT32_MAX) {
        frameDuration = AVRational{static_cast<int>(props.expectedSourceFrameDuration->value),
                                   props.expectedSourceFrameDuration->timescale};
    }
    context->time_base = frameDuration;
    context->framerate = av_inv_q(frameDuration);
    context->bit_rate = props.averageBitRate;
    context->gop_size = props.maxKeyFrameInterval;
    context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (globalHeader) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    context->sample_aspect_ratio = AVRational{settings.pixelAspectRatio.horizontalSpacing,
                                              settings.pixelAspectRatio.verticalSpacing};
    context->color_range = AVCOL_RANGE_MPEG;
    context->thread_count = 0;
    if (props.profileLevel == ProfileLevel::h264Main31) {
        av_opt_set(context->priv_data, "profile", "main", 0);
        context->level = 31;
    } else if (props.profileLevel == ProfileLevel::h264HighAutoLevel) {
        av_opt_set(context->priv_data, "profile", "high", 0);
    } else {
        return MediaError::make(MediaError::Kind::unsupported, "Unsupported profile " + props.profileLevel);
    }
    const int rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::unsupported, rc, "Cannot open the H.264 encoder");
    }
    return context;
}

Result<CodecContextPtr> openAudioEncoder(const AudioSettings& settings, bool globalHeader) {
    if (settings.formatID != 0x61616320) {
        return MediaError::make(MediaError::Kind::unsupported, "Unsupported audio format");
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) {
        return MediaError::make(MediaError::Kind::unsupported, "The AAC encoder is not available");
    }
    if (settings.numberOfChannels < 1 || settings.numberOfChannels > 8 || settings.sampleRate < 8000 ||
        settings.sampleRate > 96000) {
        return MediaError::make(MediaError::Kind::invalidArgument, "Invalid audio settings");
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = static_cast<int>(settings.sampleRate);
    av_channel_layout_default(&context->ch_layout, static_cast<int>(settings.numberOfChannels));
    context->bit_rate = settings.encoderBitRate;
    context->profile = FF_PROFILE_AAC_LOW;
    context->time_base = AVRational{1, context->sample_rate};
    if (globalHeader) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::unsupported, rc, "Cannot open the AAC encoder");
    }
    return context;
}

}  // namespace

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
        const bool globalHeader = (raw->oformat->flags & AVFMT_GLOBALHEADER) != 0;
        for (auto& input : inputs_) {
            AssetWriterInput::State& s = *input->state_;
            Result<CodecContextPtr> encoder = s.video ? openVideoEncoder(*s.video, globalHeader)
                                                      : openAudioEncoder(*s.audio, globalHeader);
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
            avcodec_parameters_from_context(s.stream->codecpar, s.encoder.get());
            s.stream->time_base = s.encoder->time_base;
            if (s.video) {
                s.stream->sample_aspect_ratio = s.encoder->sample_aspect_ratio;
            } else {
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
        rc = avio_open(&raw->pb, url_.c_str(), AVIO_FLAG_WRITE);
        if (rc < 0) {
            failLocked(MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot create " + url_.string()));
            return false;
        }
        AVDictionary* rawOptions = nullptr;
        if (shouldOptimizeForNetworkUse) {
            av_dict_set(&rawOptions, "movflags", "+faststart", 0);
        }
        DictionaryPtr options(rawOptions);
        rawOptions = options.release();
        rc = avformat_write_header(raw, &rawOptions);
        options.reset(rawOptions);
        if (rc < 0) {
            failLocked(MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot write the movie header"));
            return false;
        }
        state_->headerWritten = true;
        state_->status = Status::writing;
    }
    pump();
    return true;
}

void AssetWriter::startSession(const MediaTime& sourceTime) {
    std::lock_guard lock(mutex_);
    state_->sessionStart = sourceTime.isNumeric() ? sourceTime : MediaTime::zero();
}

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
        av_packet_rescale_ts(packet.get(), s.encoder->time_base, s.stream->time_base);
        packet->stream_index = s.stream->index;
        rc = av_interleaved_write_frame(state_->output.get(), packet.get());
        if (rc < 0) {
            failLocked(MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot write " + url_.string()));
            return false;
        }
    }
}

bool AssetWriter::encodeLocked(AssetWriterInput& input, AVFrame* frame) {
    const int rc = avcodec_send_frame(input.state_->encoder.get(), frame);
    if (rc < 0 && rc != AVERROR_EOF) {
        failLocked(MediaError::fromAv(MediaError::Kind::encodeFailed, rc, "The encoder refused a frame"));
        return false;
    }
    return writePacketsLocked(input);
}

void AssetWriter::finishWriting(std::function<void()> completion) {
    auto self = self_.lock();
    DispatchQueue::global()->async([self, completion = std::move(completion)] {
        // Runs on a global queue.
        self->finishWritingNow();
        if (completion) {
            completion();
        }
    });
}

void AssetWriter::finishWritingNow() {
    {
        std::lock_guard lock(mutex_);
        if (state_->status != Status::writing) {
            return;
        }
        for (auto& input : inputs_) {
            AssetWriterInput::State& s = *input->state_;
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
            if (!encodeLocked(*input, nullptr)) {
                return;
            }
        }
        int rc = av_write_trailer(state_->output.get());
        if (rc < 0) {
            failLocked(MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot complete " + url_.string()));
            return;
        }
        rc = avio_closep(&state_->output->pb);
        state_->output.reset();
        if (rc < 0) {
            failLocked(MediaError::fromAv(MediaError::Kind::writeFailed, rc, "Cannot close " + url_.string()));
            return;
        }
        state_->status = Status::completed;
    }
    pump();
}

void AssetWriter::cancelWriting() {
    {
        std::lock_guard lock(mutex_);
        if (state_->status != Status::unknown && state_->status != Status::writing) {
            return;
        }
        state_->status = Status::cancelled;
        state_->output.reset();
    }
    pump();
}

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
            if (!s.block || !s.queue || s.scheduled || !readyLocked(*input)) {
                continue;
            }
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
    for (auto& input : due) {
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
                input->state_->budget = kBudget;
                block = input->state_->block;
            }
            block();
            writer->pump();
        });
    }
}

}  // namespace qf::media
