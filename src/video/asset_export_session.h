#pragma once

// The transcoder: turns a time range of a movie into a new movie file with
// the caller's video and audio settings. The reader decodes the selection
// (video through a composition that renders every frame upright and fills the
// target frame, audio through a mix), the writer encodes it. The work runs on
// a serial queue of the session's own, which also carries the progress
// reports; the completion runs exactly once unless the export is cancelled.
// Whether it ended, failed or was cancelled, the session tells when it has
// let go of its reader and writer, with them its decoders and encoders.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "video/media/asset.h"
#include "video/media/asset_reader.h"
#include "video/media/asset_writer.h"
#include "video/media/output_settings.h"
#include "video/media/video_composition.h"

namespace qf {

class AssetExportSessionDelegate {
public:
    virtual ~AssetExportSessionDelegate() = default;
    // Called on the session's queue for every video sample; 0 at the start of
    // the selection, up to 1 at its end.
    virtual void exportSessionUpdatedProgress(float progress) = 0;
};

class AssetExportSession : public std::enable_shared_from_this<AssetExportSession> {
public:
    // None on success; otherwise why the export failed. A failed export has
    // deleted its output.
    using CompletionHandler = std::function<void(const std::optional<media::MediaError>& failure)>;

    // init(asset:): the new session joins sessions() until it is reset.
    static std::shared_ptr<AssetExportSession> make(std::shared_ptr<media::Asset> asset);
    virtual ~AssetExportSession();
    AssetExportSession(const AssetExportSession&) = delete;
    AssetExportSession& operator=(const AssetExportSession&) = delete;

    // Settings: set before exportAsynchronously.
    std::string outputFileType = media::FileType::quickTimeMovie;
    bool shouldOptimizeForNetworkUse = true;
    std::vector<media::MetadataItem> metadata;
    // Target frame and encoding. None: H.264 at the upright natural size.
    std::optional<media::VideoSettings> videoSettings;
    // None: buildDefaultVideoComposition.
    std::optional<media::VideoComposition> videoComposition;
    // None: AAC-LC, 44,100 Hz stereo, 128,000 bit/s.
    std::optional<media::AudioSettings> audioSettings;
    std::optional<media::AudioMix> audioMix;
    media::MediaTimeRange timeRange{media::MediaTime::zero(), media::MediaTime::positiveInfinityTime()};
    bool includeAudio = true;

    // Held strongly. Safe to change from any thread.
    void setDelegate(std::shared_ptr<AssetExportSessionDelegate> delegate);
    std::shared_ptr<AssetExportSessionDelegate> delegate() const;

    const std::shared_ptr<media::Asset>& asset() const { return asset_; }
    float progress() const;
    bool cancelled() const;
    std::optional<std::filesystem::path> outputURL() const;
    // Why the reader or the writer could not be created.
    std::optional<media::MediaError> internalError() const;

    // Starts the export into url. The completion runs once, on the thread that
    // ends the export: the session's queue, a global queue when the file is
    // finished, or the calling thread when the export cannot start.
    void exportAsynchronously(std::filesystem::path url, CompletionHandler completion);
    // Stops the export; only the first call has an effect. A cancelled export
    // calls no completion and deletes its output.
    virtual void cancelExport();
    // Holds the export back between two samples, or lets a held export go
    // on where it stopped. Safe from any thread, before the export starts
    // too; a held export can still be cancelled.
    void setHeldBack(bool held);
    bool heldBack() const;

    // Calls released once, when the export is over (completed, failed or
    // cancelled, also before it started) and holds its reader and writer no
    // more: neither the session nor any work of the export's still has them,
    // so its decoders, encoders and the files they had open are gone. It runs
    // on the thread that let the last of them go (the export's queue, the
    // one that set the export up or the one that cancelled it), or on the
    // calling thread when that has happened already. A later call replaces a
    // handler that still waits. Safe from any thread.
    void whenReleased(std::function<void()> released);
    // Whether the export holds its reader or writer, or is making them.
    bool holdsMedia() const;

    // The sessions alive between creation and reset.
    static std::vector<std::shared_ptr<AssetExportSession>> sessions();

protected:
    explicit AssetExportSession(std::shared_ptr<media::Asset> asset);

    virtual media::VideoComposition buildDefaultVideoComposition();
    virtual void finish();
    virtual void complete();
    virtual void reset();

private:
    // exportAsynchronously's work once it has claimed the start: makes the
    // reader and the writer and sets the track steps going.
    void setUp(std::filesystem::path url);
    bool holdsMediaLocked() const;
    // Calls the released handler once the export is over and holds nothing
    // more; what still holds part of it then is work on the export's queue,
    // so it looks again after that.
    void releaseOnceLetGo();
    bool encodeReadySamples(media::AssetReaderOutput& output, media::AssetWriterInput& input);
    void trackStep(bool video);
    // Whether the step of that track stops here, held back; it goes on when
    // the hold ends or the export is cancelled.
    bool holdStep(bool video, media::AssetWriterInput& input);
    void resumeHeldSteps();
    media::VideoSettings effectiveVideoSettings() const;
    std::optional<media::MediaError> failureLocked() const;

    std::shared_ptr<media::Asset> asset_;
    mutable std::mutex mutex_;  // the monitor: guards everything below
    std::shared_ptr<AssetExportSessionDelegate> delegate_;
    float progress_ = 0;
    bool cancelled_ = false;
    std::optional<std::filesystem::path> outputURL_;
    std::optional<media::MediaError> internalError_;
    CompletionHandler completionHandler_;
    std::shared_ptr<media::AssetReader> assetReader_;
    std::shared_ptr<media::AssetWriter> assetWriter_;
    media::MediaTime duration_ = media::MediaTime::zero();
    std::shared_ptr<media::AssetReaderVideoCompositionOutput> videoOutput_;
    std::shared_ptr<media::AssetWriterInput> videoInput_;
    std::shared_ptr<media::AssetReaderAudioMixOutput> audioOutput_;
    std::shared_ptr<media::AssetWriterInput> audioInput_;
    std::shared_ptr<DispatchQueue> inputQueue_;
    bool videoFinished_ = false;
    bool audioFinished_ = false;
    bool finishing_ = false;  // finish runs once
    bool heldBack_ = false;
    bool videoStepHeld_ = false;  // a step waits for the hold's end
    bool audioStepHeld_ = false;
    bool completed_ = false;  // complete runs once
    bool settingUp_ = false;  // exportAsynchronously is making the reader and the writer
    // The reader, the writer, their outputs and inputs: the export holds its
    // media while any of them is alive.
    std::vector<std::weak_ptr<const void>> media_;
    // The export's queue, kept after the reset: the last work that may hold
    // part of the export runs there.
    std::shared_ptr<DispatchQueue> mediaQueue_;
    std::function<void()> released_;
};

}  // namespace qf
