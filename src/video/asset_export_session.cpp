#include "video/asset_export_session.h"

#include <algorithm>
#include <cmath>
#include <system_error>

namespace qf {

using media::AssetReader;
using media::AssetWriter;
using media::MediaError;
using media::MediaTime;
using media::MediaType;
using media::Result;

namespace {

std::mutex& sessionsMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<std::shared_ptr<AssetExportSession>>& sessionList() {
    static std::vector<std::shared_ptr<AssetExportSession>> list;
    return list;
}

constexpr const char* kQueueLabel = "com.brindlewick.quillFrame";

void removeFile(const std::optional<std::filesystem::path>& url) {
    if (url) {
        std::error_code ignored;
        std::filesystem::remove(*url, ignored);
    }
}

}  // namespace

std::shared_ptr<AssetExportSession> AssetExportSession::make(std::shared_ptr<media::Asset> asset) {
    std::shared_ptr<AssetExportSession> session(new AssetExportSession(std::move(asset)));
    std::lock_guard lock(sessionsMutex());
    sessionList().push_back(session);
    return session;
}

AssetExportSession::AssetExportSession(std::shared_ptr<media::Asset> asset) : asset_(std::move(asset)) {}

AssetExportSession::~AssetExportSession() = default;

std::vector<std::shared_ptr<AssetExportSession>> AssetExportSession::sessions() {
    std::lock_guard lock(sessionsMutex());
    return sessionList();
}

void AssetExportSession::setDelegate(std::shared_ptr<AssetExportSessionDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

std::shared_ptr<AssetExportSessionDelegate> AssetExportSession::delegate() const {
    std::lock_guard lock(mutex_);
    return delegate_;
}

float AssetExportSession::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

bool AssetExportSession::cancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

std::optional<std::filesystem::path> AssetExportSession::outputURL() const {
    std::lock_guard lock(mutex_);
    return outputURL_;
}

std::optional<MediaError> AssetExportSession::internalError() const {
    std::lock_guard lock(mutex_);
    return internalError_;
}

media::VideoSettings AssetExportSession::effectiveVideoSettings() const {
    media::VideoSettings settings = videoSettings.value_or(media::VideoSettings{});
    if (settings.width <= 0 || settings.height <= 0) {
        // No target frame: the upright natural size, in even pixels.
        const auto tracks = asset_->tracksWithMediaType(MediaType::video);
        media::Size size = tracks.empty() ? media::Size{} : tracks.front().naturalSize;
        if (!tracks.empty() && media::clockwiseQuarterTurns(tracks.front().preferredTransform) % 2 != 0) {
            std::swap(size.width, size.height);
        }
        settings.width = static_cast<float>(std::max(2.0, 2.0 * std::floor(size.width / 2)));
        settings.height = static_cast<float>(std::max(2.0, 2.0 * std::floor(size.height / 2)));
    }
    return settings;
}

void AssetExportSession::exportAsynchronously(std::filesystem::path url, CompletionHandler completion) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || inputQueue_ || completed_) {
            return;  // cancelled before it started, or started already
        }
        outputURL_ = url;
        completionHandler_ = std::move(completion);
    }

    Result<std::shared_ptr<AssetReader>> reader = AssetReader::make(asset_);
    Result<std::shared_ptr<AssetWriter>> writer =
        reader ? AssetWriter::make(url, outputFileType) : Result<std::shared_ptr<AssetWriter>>(reader.error());
    if (!reader || !writer) {
        CompletionHandler handler;
        {
            std::lock_guard lock(mutex_);
            internalError_ = reader ? writer.error() : reader.error();
            handler = std::move(completionHandler_);
            completionHandler_ = nullptr;
        }
        if (handler) {
            handler(internalError());
        }
        return;
    }

    auto self = shared_from_this();
    auto& r = reader.value();
    auto& w = writer.value();
    r->timeRange = timeRange;
    w->shouldOptimizeForNetworkUse = shouldOptimizeForNetworkUse;
    w->metadata = metadata;

    MediaTime duration = asset_->duration();
    if (timeRange.duration.isValid() && !timeRange.duration.isPositiveInfinity()) {
        duration = timeRange.duration;
    }

    const auto videoTracks = asset_->tracksWithMediaType(MediaType::video);
    const auto audioTracks = asset_->tracksWithMediaType(MediaType::audio);
    std::shared_ptr<media::AssetReaderVideoCompositionOutput> videoOutput;
    std::shared_ptr<media::AssetWriterInput> videoInput;
    if (!videoTracks.empty()) {
        media::VideoSettings settings = effectiveVideoSettings();
        media::VideoComposition composition =
            videoComposition ? *videoComposition : buildDefaultVideoComposition();
        settings.compressionProperties.expectedSourceFrameDuration = composition.frameDuration;
        videoOutput = media::AssetReaderVideoCompositionOutput::make(
            videoTracks, static_cast<int>(std::lround(settings.width)),
            static_cast<int>(std::lround(settings.height)));
        videoOutput->alwaysCopiesSampleData = false;
        videoOutput->videoComposition = composition;
        if (r->canAddOutput(*videoOutput)) {
            r->addOutput(videoOutput);
        }
        videoInput = media::AssetWriterInput::makeVideo(settings);
        videoInput->expectsMediaDataInRealTime = false;
        if (w->canAddInput(*videoInput)) {
            w->addInput(videoInput);
        }
    }
    std::shared_ptr<media::AssetReaderAudioMixOutput> audioOutput;
    std::shared_ptr<media::AssetWriterInput> audioInput;
    if (includeAudio && !audioTracks.empty()) {
        audioOutput = media::AssetReaderAudioMixOutput::make(audioTracks);
        audioOutput->alwaysCopiesSampleData = false;
        audioOutput->audioMix = audioMix;
        if (r->canAddOutput(*audioOutput)) {
            r->addOutput(audioOutput);
        }
        audioInput = media::AssetWriterInput::makeAudio(audioSettings.value_or(media::AudioSettings{}));
        audioInput->expectsMediaDataInRealTime = false;
        if (w->canAddInput(*audioInput)) {
            w->addInput(audioInput);
        }
    }

    {
        std::lock_guard lock(mutex_);
        assetReader_ = r;
        assetWriter_ = w;
        duration_ = duration;
        videoOutput_ = videoOutput;
        videoInput_ = videoInput;
        audioOutput_ = audioOutput;
        audioInput_ = audioInput;
    }

    if (!videoOutput && !audioOutput) {
        // Neither video nor audio to write: the export fails at once.
        {
            std::lock_guard lock(mutex_);
            internalError_ = MediaError::make(MediaError::Kind::nothingToExport,
                                              "The movie has no video or audio to export");
        }
        complete();
        return;
    }

    w->startWriting();
    r->startReading();
    w->startSession(timeRange.start);

    auto queue = DispatchQueue::serial(kQueueLabel);
    {
        std::lock_guard lock(mutex_);
        videoFinished_ = false;
        audioFinished_ = false;
        inputQueue_ = queue;
        if (!videoOutput) {
            videoFinished_ = true;
        }
        if (!audioInput) {
            audioFinished_ = true;
        }
    }
    if (videoOutput) {
        // The blocks run on inputQueue.
        videoInput->requestMediaDataWhenReady(queue, [self] { self->trackStep(true); });
    }
    if (audioInput) {
        audioInput->requestMediaDataWhenReady(queue, [self] { self->trackStep(false); });
    }
}

void AssetExportSession::trackStep(bool video) {
    std::shared_ptr<media::AssetReaderOutput> output;
    std::shared_ptr<media::AssetWriterInput> input;
    {
        std::lock_guard lock(mutex_);
        if (video) {
            output = videoOutput_;
            input = videoInput_;
        } else {
            output = audioOutput_;
            input = audioInput_;
        }
    }
    if (!output || !input) {
        return;  // reset already
    }
    if (encodeReadySamples(*output, *input)) {
        return;
    }
    bool startFinish = false;
    {
        std::lock_guard lock(mutex_);
        (video ? videoFinished_ : audioFinished_) = true;
        if ((video ? audioFinished_ : videoFinished_) && !finishing_) {
            finishing_ = true;
            startFinish = true;
        }
    }
    if (startFinish) {
        finish();
    }
}

bool AssetExportSession::encodeReadySamples(media::AssetReaderOutput& output, media::AssetWriterInput& input) {
    std::shared_ptr<AssetReader> reader;
    std::shared_ptr<AssetWriter> writer;
    {
        std::lock_guard lock(mutex_);
        reader = assetReader_;
        writer = assetWriter_;
    }
    if (!reader || !writer) {
        return false;
    }
    while (true) {
        if (!input.isReadyForMoreMediaData()) {
            return true;
        }
        std::optional<media::SampleBuffer> sample = output.copyNextSampleBuffer();
        if (!sample) {
            input.markAsFinished();
            return false;
        }
        if (reader->status() != AssetReader::Status::reading || writer->status() != AssetWriter::Status::writing) {
            return false;
        }
        std::shared_ptr<AssetExportSessionDelegate> listener;
        float reported = 0;
        if (output.mediaType() == MediaType::video) {
            std::lock_guard lock(mutex_);
            if (delegate_) {
                lastSamplePresentationTime_ = sample->presentationTime - timeRange.start;
                if (duration_ == MediaTime::zero()) {
                    progress_ = 1.0f;
                } else {
                    const double fraction = lastSamplePresentationTime_.seconds() / duration_.seconds();
                    progress_ = std::isfinite(fraction) ? static_cast<float>(std::clamp(fraction, 0.0, 1.0)) : 0.0f;
                }
                listener = delegate_;
                reported = progress_;
            }
        }
        if (listener) {
            listener->exportSessionUpdatedProgress(reported);
        }
        if (!input.appendSampleBuffer(*sample)) {
            return false;
        }
    }
}

void AssetExportSession::finish() {
    std::shared_ptr<AssetReader> reader;
    std::shared_ptr<AssetWriter> writer;
    {
        std::lock_guard lock(mutex_);
        reader = assetReader_;
        writer = assetWriter_;
    }
    if (!reader || !writer) {
        complete();
        return;
    }
    const auto readerStatus = reader->status();
    const auto writerStatus = writer->status();
    if (readerStatus == AssetReader::Status::cancelled || writerStatus == AssetWriter::Status::cancelled ||
        writerStatus == AssetWriter::Status::failed) {
        complete();
    } else if (readerStatus == AssetReader::Status::failed) {
        writer->cancelWriting();
        complete();
    } else {
        auto self = shared_from_this();
        // The writer calls back on a global queue.
        writer->finishWriting([self] { self->complete(); });
    }
}

std::optional<MediaError> AssetExportSession::failureLocked() const {
    if (internalError_) {
        return internalError_;
    }
    if (!assetReader_ || !assetWriter_) {
        return MediaError::make(MediaError::Kind::invalidArgument, "The export did not start");
    }
    if (assetReader_->status() == AssetReader::Status::failed) {
        return assetReader_->error().value_or(MediaError::make(MediaError::Kind::decodeFailed, "Reading failed"));
    }
    if (assetWriter_->status() == AssetWriter::Status::failed) {
        return assetWriter_->error().value_or(MediaError::make(MediaError::Kind::writeFailed, "Writing failed"));
    }
    if (assetReader_->status() == AssetReader::Status::cancelled ||
        assetWriter_->status() == AssetWriter::Status::cancelled || cancelled_) {
        return MediaError::make(MediaError::Kind::invalidArgument, "The export was cancelled");
    }
    if (assetWriter_->status() != AssetWriter::Status::completed) {
        return MediaError::make(MediaError::Kind::writeFailed, "The movie was not completed");
    }
    return std::nullopt;
}

void AssetExportSession::complete() {
    CompletionHandler handler;
    std::optional<MediaError> failure;
    std::optional<std::filesystem::path> output;
    {
        std::lock_guard lock(mutex_);
        if (completed_) {
            return;  // the completion runs once
        }
        completed_ = true;
        failure = failureLocked();
        output = outputURL_;
        handler = std::move(completionHandler_);
        completionHandler_ = nullptr;
    }
    if (failure) {
        removeFile(output);  // a failed or cancelled export leaves no file behind
    }
    if (handler) {
        handler(failure);
    }
    reset();
}

void AssetExportSession::cancelExport() {
    std::shared_ptr<DispatchQueue> queue;
    bool hasWriter = false;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_) {
            return;
        }
        cancelled_ = true;
        queue = inputQueue_;
        hasWriter = assetWriter_ != nullptr;
        if (queue) {
            completionHandler_ = nullptr;
        }
    }
    if (queue) {
        auto self = shared_from_this();
        queue->async([self] {
            // Runs on inputQueue.
            std::shared_ptr<AssetReader> reader;
            std::shared_ptr<AssetWriter> writer;
            {
                std::lock_guard lock(self->mutex_);
                reader = self->assetReader_;
                writer = self->assetWriter_;
            }
            if (writer) {
                writer->cancelWriting();
            }
            if (reader) {
                reader->cancelReading();
            }
        });
    }
    if (!hasWriter) {
        complete();
    }
}

void AssetExportSession::reset() {
    {
        std::lock_guard lock(mutex_);
        internalError_.reset();
        progress_ = 0;
        assetReader_.reset();
        assetWriter_.reset();
        videoOutput_.reset();
        videoInput_.reset();
        audioOutput_.reset();
        audioInput_.reset();
        inputQueue_.reset();
        completionHandler_ = nullptr;
    }
    std::lock_guard lock(sessionsMutex());
    auto& list = sessionList();
    const auto found = std::find_if(list.begin(), list.end(),
                                    [this](const std::shared_ptr<AssetExportSession>& s) { return s.get() == this; });
    if (found != list.end()) {
        list.erase(found);
    }
}

media::VideoComposition AssetExportSession::buildDefaultVideoComposition() {
    const auto tracks = asset_->tracksWithMediaType(MediaType::video);
    media::VideoComposition composition;
    if (tracks.empty()) {
        return composition;
    }
    const media::AssetTrack& track = tracks.front();

    // A rate below 1 frame per second, or none, counts as 30.
    const double nominal = track.nominalFrameRate >= 1.0f ? track.nominalFrameRate : 30.0;
    const auto frames = static_cast<std::int32_t>(std::min(nominal, 40.0));
    composition.frameDuration = MediaTime::make(1, frames);

    const media::VideoSettings target = effectiveVideoSettings();
    const double W = target.width;
    const double H = target.height;

    double w = track.naturalSize.width;
    double h = track.naturalSize.height;
    const media::AffineTransform& t = track.preferredTransform;
    const double angle = t.angleDegrees();
    if (angle == 90.0 || angle == -90.0) {
        std::swap(w, h);
    }
    media::AffineTransform layer = t;
    if (w > 0 && h > 0 && W > 0 && H > 0) {
        const double xratio = W / w;
        const double yratio = H / h;
        const double ratio = std::max(xratio, yratio);
        const media::AffineTransform place =
            media::scaled(media::makeTranslation((W - w * ratio) * 0.5 / xratio, (H - h * ratio) * 0.5 / yratio),
                          ratio / xratio, ratio / yratio);
        layer = media::concat(t, place);
    }
    composition.renderSize = {w, h};

    media::VideoCompositionInstruction instruction;
    instruction.timeRange = {MediaTime::zero(), asset_->duration()};
    instruction.layerInstructions.push_back({track.trackID, layer});
    composition.instructions.push_back(instruction);
    return composition;
}

}  // namespace qf
