// The export's work on its queue: the track steps, the finish and the one
// completion.

#include <algorithm>
#include <cmath>
#include <system_error>
#include <utility>

#include "video/asset_export_session.h"

namespace qf {

using media::AssetReader;
using media::AssetWriter;
using media::MediaError;
using media::MediaTime;
using media::MediaType;
using media::Result;

namespace {

// The error_code overload of remove keeps a missing or locked file from throwing; an empty path
// does nothing.
void removeFile(const std::optional<std::filesystem::path>& url) {
    if (url) {
        std::error_code ignored;
        std::filesystem::remove(*url, ignored);
    }
}

}  // namespace

// Called by the writer input whenever it wants data. The output and input are copied under the
// lock, so a concurrent reset cannot pull them away mid-step. Once the track stops producing, its
// finished flag is set; whichever track finishes second starts finish().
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
    // True means the input will call again later, because it is not ready or the step is held.
    // False means this track has ended, or the reader or writer has stopped.
    if (encodeReadySamples(*output, *input)) {
        return;
    }
    bool startFinish = false;
    {
        std::lock_guard lock(mutex_);
        (video ? videoFinished_ : audioFinished_) = true;
        // finishing_ makes sure finish starts once, even if both tracks end on different threads
        // at once.
        if ((video ? audioFinished_ : videoFinished_) && !finishing_) {
            finishing_ = true;
            startFinish = true;
        }
    }
    if (startFinish) {
        finish();
    }
}

// Pulls and appends samples while the input accepts them. Video samples update progress as the
// time elapsed since timeRange.start over duration_, clamped to 0–1. For example, a start of 10 s,
// a sample at 25 s and a duration of 30 s give 0.5. A zero duration reports 1, and a non-finite
// fraction reports 0.
bool AssetExportSession::encodeReadySamples(media::AssetReaderOutput& output,
                                            media::AssetWriterInput& input) {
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
        if (!input.isReadyForMoreMediaData() || holdStep(output.mediaType() == MediaType::video, input)) {
            return true;
        }
        std::optional<media::SampleBuffer> sample = output.copyNextSampleBuffer();
        // The output is exhausted, so the input is told no more samples are coming.
        if (!sample) {
            input.markAsFinished();
            return false;
        }
        // Status is checked after the sample is pulled, so a sample pulled just after a
        // cancellation or failure is dropped and not appended.
        if (reader->status() != AssetReader::Status::reading ||
            writer->status() != AssetWriter::Status::writing) {
            return false;
        }
        std::shared_ptr<AssetExportSessionDelegate> listener;
        float reported = 0;
        if (output.mediaType() == MediaType::video) {
            const MediaTime elapsed = sample->presentationTime - timeRange.start;
            std::lock_guard lock(mutex_);
            if (duration_ == MediaTime::zero()) {
                progress_ = 1.0f;
            } else {
                const double fraction = elapsed.seconds() / duration_.seconds();
                progress_ =
                    std::isfinite(fraction) ? static_cast<float>(std::clamp(fraction, 0.0, 1.0)) : 0.0f;
            }
            listener = delegate_;
            reported = progress_;
        }
        // The delegate is called outside the lock so it may call back into the session.
        if (listener) {
            listener->exportSessionUpdatedProgress(reported);
        }
        if (!input.appendSampleBuffer(*sample)) {
            return false;
        }
    }
}

// The step is held only while heldBack_ is set, the export is not cancelled and the input queue is
// known. The held flag records which track stopped, so resumeHeldSteps can register only that
// track again.
bool AssetExportSession::holdStep(bool video, media::AssetWriterInput& input) {
    std::lock_guard lock(mutex_);
    if (!heldBack_ || cancelled_ || !inputQueue_) {
        return false;
    }
    (video ? videoStepHeld_ : audioStepHeld_) = true;
    // The writer stops asking for samples until the hold ends.
    input.requestMediaDataWhenReady(inputQueue_, nullptr);
    return true;
}

bool AssetExportSession::heldBack() const {
    std::lock_guard lock(mutex_);
    return heldBack_;
}

// Setting the hold takes effect at the next loop turn of a running step. Clearing it restarts the
// steps that stopped.
void AssetExportSession::setHeldBack(bool held) {
    {
        std::lock_guard lock(mutex_);
        heldBack_ = held;
    }
    if (!held) {
        resumeHeldSteps();
    }
}

// std::exchange clears each held flag as it is read, so each held step is resumed only once even
// if the hold is cleared repeatedly.
void AssetExportSession::resumeHeldSteps() {
    std::lock_guard lock(mutex_);
    const bool video = std::exchange(videoStepHeld_, false);
    const bool audio = std::exchange(audioStepHeld_, false);
    // A step holds only once the queue is known, and the queue goes only
    // once the export is over.
    if (!inputQueue_ || (!video && !audio)) {
        return;
    }
    auto self = shared_from_this();
    if (video && videoInput_) {
        // The blocks run on inputQueue.
        videoInput_->requestMediaDataWhenReady(inputQueue_, [self] { self->trackStep(true); });
    }
    if (audio && audioInput_) {
        audioInput_->requestMediaDataWhenReady(inputQueue_, [self] { self->trackStep(false); });
    }
}

// Cancellation or a writer failure completes at once. A reader failure first cancels the writer,
// so no partial movie is finalised. Otherwise the movie is finished off the export's queue and
// completion follows.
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
        // The file is finished on the background global queue, which holds
        // the writer only while it finishes: the completion's end lets the
        // encoders go.
        DispatchQueue::global(QoS::background)->async([self = shared_from_this()] {
            // Runs on the background global queue.
            std::shared_ptr<AssetWriter> finishing;
            {
                std::lock_guard lock(self->mutex_);
                finishing = self->assetWriter_;
            }
            if (finishing) {
                finishing->finishWritingNow();
                // The writer reference is dropped before complete() so this block no longer holds
                // the writer while completion and release run.
                finishing.reset();
            }
            self->complete();
        });
    }
}

// Caller holds mutex_. Causes are checked in a fixed order: an internal error, a missing reader or
// writer, reader failure, writer failure, cancellation, then a writer that did not complete. Only
// a completed writer with none of these gives no failure.
std::optional<MediaError> AssetExportSession::failureLocked() const {
    if (internalError_) {
        return internalError_;
    }
    if (!assetReader_ || !assetWriter_) {
        return MediaError::make(MediaError::Kind::invalidArgument, "The export did not start");
    }
    if (assetReader_->status() == AssetReader::Status::failed) {
        return assetReader_->error().value_or(
            MediaError::make(MediaError::Kind::decodeFailed, "Reading failed"));
    }
    if (assetWriter_->status() == AssetWriter::Status::failed) {
        return assetWriter_->error().value_or(
            MediaError::make(MediaError::Kind::writeFailed, "Writing failed"));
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

// Runs once, guarded by completed_. The handler is moved out under the lock and invoked outside
// it, so a handler that calls back into the session does not deadlock.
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
        // The outcome is judged from the reader and writer as they stand now, before reset() runs.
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
    // The work that called this (a step on the export's queue, the
    // finishing) may still hold part of the export: the release waits for it.
    releaseOnceLetGo();
}

}  // namespace qf
