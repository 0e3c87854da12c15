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

// Takes the session out of the list: the first element that is this very
// object. The list's reference may be the last one: it goes after the lock,
// so that what the session's end releases may use the list.
void leaveSessions(const AssetExportSession* session) {
    std::shared_ptr<AssetExportSession> leaving;
    std::lock_guard lock(sessionsMutex());
    auto& list = sessionList();
    const auto found =
        std::find_if(list.begin(), list.end(), [session](const auto& s) { return s.get() == session; });
    if (found != list.end()) {
        leaving = std::move(*found);
        list.erase(found);
    }
}

constexpr const char* kQueueLabel = "com.brindlewick.quillFrame";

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

void AssetExportSession::exportAsynchronously(std::filesystem::path url, CompletionHandler completion) {
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || inputQueue_ || completed_ || settingUp_) {
            return;  // cancelled before it started, or started already
        }
        settingUp_ = true;
        completionHandler_ = std::move(completion);
    }
    setUp(std::move(url));
    {
        std::lock_guard lock(mutex_);
        settingUp_ = false;
    }
    // What the set-up made and no longer holds has gone with it.
    releaseOnceLetGo();
}

void AssetExportSession::setUp(std::filesystem::path url) {
    Result<std::shared_ptr<AssetReader>> reader = AssetReader::make(asset_);
    Result<std::shared_ptr<AssetWriter>> writer = reader
                                                      ? AssetWriter::make(url, outputFileType)
                                                      : Result<std::shared_ptr<AssetWriter>>(reader.error());
    if (!reader || !writer) {
        CompletionHandler handler;
        {
            std::lock_guard lock(mutex_);
            if (completed_) {
                return;  // cancelled meanwhile: no completion
            }
            completed_ = true;  // a later cancel finds nothing to end
            internalError_ = reader ? writer.error() : reader.error();
            handler = std::move(completionHandler_);
            completionHandler_ = nullptr;
        }
        if (handler) {
            handler(internalError());
        }
        // Ended like any other export, though not reset: internalError stays
        // readable.
        leaveSessions(this);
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

    // The export works in the background, and so do the threads its decoders
    // and encoders start as they open: they open on its queue.
    auto queue = DispatchQueue::serial(kQueueLabel, QoS::background);
    {
        std::lock_guard lock(mutex_);
        if (cancelled_ || completed_) {
            // Cancelled during the setup: the writer has not opened its file
            // yet, so dropping it leaves nothing behind.
            return;
        }
        media_ = {r, w, videoOutput, videoInput, audioOutput, audioInput};
        mediaQueue_ = queue;
        outputURL_ = std::move(url);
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

    queue->sync([&r, &w] {
        // Runs on the export's queue, before any track step.
        w->startWriting();
        r->startReading();
    });
    w->startSession(timeRange.start);

    bool cancelledWhileStarting = false;
    {
        std::lock_guard lock(mutex_);
        cancelledWhileStarting = cancelled_;
        if (!cancelledWhileStarting) {
            audioFinished_ = !audioInput;
            videoFinished_ = !videoOutput;
            inputQueue_ = queue;
        }
    }
    if (cancelledWhileStarting) {
        // The cancel found the writer but no queue to stop it on.
        w->cancelWriting();
        r->cancelReading();
        complete();
        return;
    }
    if (videoOutput) {
        // The blocks run on inputQueue.
        videoInput->requestMediaDataWhenReady(queue, [self] { self->trackStep(true); });
    }
    if (audioInput) {
        audioInput->requestMediaDataWhenReady(queue, [self] { self->trackStep(false); });
    }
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
        completionHandler_ = nullptr;  // a cancelled export calls no completion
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
    // A held step goes on after the cancel and ends the export.
    resumeHeldSteps();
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
    leaveSessions(this);
}
}  // namespace qf
