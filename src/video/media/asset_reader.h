#pragma once

// Reads a time range of an asset as decoded samples: a video-composition
// output renders the video tracks upright into the target frame at a capped
// frame rate, an audio-mix output mixes every audio track to 44,100 Hz stereo.
// Reading is frame-accurate in every container: it starts at a key frame at
// or before the range and drops what precedes the range.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/dispatch.h"
#include "video/media/asset.h"
#include "video/media/result.h"
#include "video/media/sample_buffer.h"
#include "video/media/video_composition.h"

namespace qf::media {

class AssetReader;
class Demuxer;

class AssetReaderOutput {
public:
    virtual ~AssetReaderOutput();
    AssetReaderOutput(const AssetReaderOutput&) = delete;
    AssetReaderOutput& operator=(const AssetReaderOutput&) = delete;

    virtual MediaType mediaType() const = 0;
    // Kept for the platform's interface: samples are always handed over, never copied.
    bool alwaysCopiesSampleData = true;

    // The next sample, or none at the end of the range, when the reader has
    // failed or been cancelled, or before startReading.
    std::optional<SampleBuffer> copyNextSampleBuffer();

protected:
    AssetReaderOutput() = default;
    friend class AssetReader;
    virtual std::vector<int> streams() const = 0;
    // Called by the reader before it goes away: stops any work in flight.
    virtual void shutdown() {}
    virtual std::optional<MediaError> prepare(AssetReader& reader) = 0;
    // Produces the next sample; none at the end (after reporting any failure).
    virtual std::optional<SampleBuffer> produce() = 0;

    AssetReader* reader_ = nullptr;
    bool finished_ = false;
};

// Decodes and renders on a queue of its own, a few pictures ahead of the
// caller, so that decoding overlaps encoding.
class AssetReaderVideoCompositionOutput final
    : public AssetReaderOutput,
      public std::enable_shared_from_this<AssetReaderVideoCompositionOutput> {
public:
    // Output frames of outputWidth × outputHeight (the writer's frame size).
    static std::shared_ptr<AssetReaderVideoCompositionOutput> make(std::vector<AssetTrack> tracks,
                                                                   int outputWidth, int outputHeight);
    ~AssetReaderVideoCompositionOutput() override;
    MediaType mediaType() const override { return MediaType::video; }
    const std::vector<AssetTrack>& videoTracks() const { return tracks_; }
    // Must be set before startReading.
    std::optional<VideoComposition> videoComposition;

protected:
    std::vector<int> streams() const override;
    std::optional<MediaError> prepare(AssetReader& reader) override;
    std::optional<SampleBuffer> produce() override;
    void shutdown() override;

private:
    AssetReaderVideoCompositionOutput() = default;
    // Decodes and renders the next picture (on the prefetch queue).
    std::optional<SampleBuffer> render();
    // Marks a prefetch as running when one is wanted; true when it should be
    // queued (queuePrefetch, without the lock).
    bool claimPrefetchLocked();
    void queuePrefetch();
    void prefetch();
    // A queued prefetch that dispatch let go unrun.
    void prefetchDropped();
    struct State;
    struct Prefetch;
    std::unique_ptr<Prefetch> prefetch_;
    std::vector<AssetTrack> tracks_;
    int outputWidth_ = 0;
    int outputHeight_ = 0;
    std::unique_ptr<State> state_;
};

// Volume per audio track, applied when the tracks are mixed.
struct AudioMix {
    struct InputParameters {
        int trackID = 0;
        float volume = 1.0f;
    };
    std::vector<InputParameters> inputParameters;
};

class AssetReaderAudioMixOutput final : public AssetReaderOutput {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    static std::shared_ptr<AssetReaderAudioMixOutput> make(std::vector<AssetTrack> tracks);
    ~AssetReaderAudioMixOutput() override;
    MediaType mediaType() const override { return MediaType::audio; }
    std::optional<AudioMix> audioMix;

protected:
    std::vector<int> streams() const override;
    std::optional<MediaError> prepare(AssetReader& reader) override;
    std::optional<SampleBuffer> produce() override;

public:
    struct State;  // opaque decoding state

private:
    AssetReaderAudioMixOutput() = default;
    std::vector<AssetTrack> tracks_;
    std::unique_ptr<State> state_;
};

class AssetReader {
public:
    enum class Status { unknown, reading, completed, failed, cancelled };

    // Fails when the asset's file cannot be opened as a movie.
    static Result<std::shared_ptr<AssetReader>> make(std::shared_ptr<Asset> asset);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    const std::shared_ptr<Asset>& asset() const { return asset_; }
    // Set before startReading; the default is the whole movie.
    MediaTimeRange timeRange{MediaTime::zero(), MediaTime::positiveInfinityTime()};

    bool canAddOutput(const AssetReaderOutput& output) const;
    void addOutput(std::shared_ptr<AssetReaderOutput> output);

    // Prepares the outputs and positions reading at the range. False (status
    // failed) when that cannot be done.
    bool startReading();
    // Stops reading; outputs give nothing from then on.
    void cancelReading();

    Status status() const { return status_.load(); }
    std::optional<MediaError> error() const;

    // For the outputs.
    Demuxer& demuxer() { return *demuxer_; }
    // The container's start: asset time 0 in stream time.
    MediaTime origin() const;
    void fail(MediaError error);
    void outputFinished();

private:
    AssetReader(std::shared_ptr<Asset> asset, std::unique_ptr<Demuxer> demuxer);

    std::shared_ptr<Asset> asset_;
    std::unique_ptr<Demuxer> demuxer_;
    std::vector<std::shared_ptr<AssetReaderOutput>> outputs_;
    std::atomic<Status> status_{Status::unknown};
    mutable std::mutex mutex_;  // guards error_ and outputs' finishing
    std::optional<MediaError> error_;
    std::size_t finishedOutputs_ = 0;
};

}  // namespace qf::media
