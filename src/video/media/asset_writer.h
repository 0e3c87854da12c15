#pragma once

// Writes samples into a new movie file: H.264 (libx264) video and AAC-LC
// audio, in an MPEG-4 or QuickTime container, with the index at the front
// when optimised for network use. Inputs are pull-driven: each input asks for
// data on a queue while it is ready for more, and readiness keeps the tracks
// interleaved within half a second.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "video/media/asset.h"
#include "video/media/output_settings.h"
#include "video/media/result.h"
#include "video/media/sample_buffer.h"

namespace qf::media {

class AssetWriter;

class AssetWriterInput {
public:
    static std::shared_ptr<AssetWriterInput> makeVideo(VideoSettings settings);
    static std::shared_ptr<AssetWriterInput> makeAudio(AudioSettings settings);
    ~AssetWriterInput();
    AssetWriterInput(const AssetWriterInput&) = delete;
    AssetWriterInput& operator=(const AssetWriterInput&) = delete;

    MediaType mediaType() const { return mediaType_; }
    // Kept for the platform's interface: the writer never drops late data.
    bool expectsMediaDataInRealTime = false;

    // True while the writer wants another sample on this input. Once the
    // writer has failed or been cancelled it reports true, so that a caller's
    // loop goes on to notice the status and end its track.
    bool isReadyForMoreMediaData() const;
    // Calls `block` on `queue` whenever the input becomes ready, until it is
    // marked finished (or the writer stops, after which it calls once more).
    // An empty block withdraws the request; a call already scheduled then
    // calls nothing.
    void requestMediaDataWhenReady(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    // Encodes one sample; false when the writer is not writing or encoding fails.
    bool appendSampleBuffer(const SampleBuffer& sample);
    void markAsFinished();

private:
    friend class AssetWriter;
    struct State;
    explicit AssetWriterInput(MediaType type);

    MediaType mediaType_;
    std::unique_ptr<State> state_;
};

class AssetWriter {
public:
    enum class Status { unknown, writing, completed, failed, cancelled };

    // Fails for an unknown file type or when a file already exists at url.
    static Result<std::shared_ptr<AssetWriter>> make(std::filesystem::path url, const std::string& fileType);
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    const std::filesystem::path& outputURL() const { return url_; }
    bool shouldOptimizeForNetworkUse = true;
    std::vector<MetadataItem> metadata;

    bool canAddInput(const AssetWriterInput& input) const;
    void addInput(std::shared_ptr<AssetWriterInput> input);

    // Opens the encoders, creates the file (mode 0600: the movie is the
    // user's alone) and writes its header.
    bool startWriting();
    // Samples are written relative to this source time.
    void startSession(const MediaTime& sourceTime);
    // Flushes the encoders and completes the file on a global queue, then
    // calls completion there.
    void finishWriting(std::function<void()> completion);
    // The same, on the calling thread.
    void finishWritingNow();
    // Stops writing; the file is left as it is (its owner deletes it).
    void cancelWriting();

    Status status() const;
    std::optional<MediaError> error() const;

private:
    friend class AssetWriterInput;
    struct State;
    AssetWriter(std::filesystem::path url, std::string muxer);

    // With the lock held.
    void failLocked(MediaError error);
    bool readyLocked(const AssetWriterInput& input) const;
    bool writePacketsLocked(AssetWriterInput& input);
    bool encodeLocked(AssetWriterInput& input, AVFrame* frame);
    // Schedules the blocks of the inputs that are ready.
    void pump();

    std::filesystem::path url_;
    std::string muxer_;
    mutable std::mutex mutex_;
    std::unique_ptr<State> state_;
    std::vector<std::shared_ptr<AssetWriterInput>> inputs_;
    std::weak_ptr<AssetWriter> self_;
};

}  // namespace qf::media
