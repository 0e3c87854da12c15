#pragma once

// The packet source that a reader's outputs share. Packets of the streams in
// use are queued per stream, so each output pulls its own stream in order
// while the file is read once. next() and deselectStreams() may be called
// from several threads.

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "video/media/av_types.h"
#include "video/media/media_time.h"
#include "video/media/result.h"

namespace qf::media {

class Demuxer {
public:
    static Result<std::unique_ptr<Demuxer>> open(const std::filesystem::path& path);

    // The container and its streams; a seek may open the movie anew, so
    // take them again after one.
    AVFormatContext* format() const { return format_.get(); }
    AVStream* stream(int index) const { return format_->streams[index]; }

    // Reads only these streams from now on; the others are skipped.
    void selectStreams(const std::vector<int>& streams);
    // Stops reading these streams and drops what is queued for them.
    void deselectStreams(const std::vector<int>& streams);

    // Positions reading so that `primary` starts with a key frame at or before
    // `start`. Containers whose seeks land late (MPEG-TS) are retried further
    // back until the first key frame is early enough, and at last read from
    // the beginning. A start at or before the stream's own (or none) reads
    // from the first packet, as a new opening does.
    std::optional<MediaError> seek(const MediaTime& start, int primary);

    enum class Next { packet, end, failed };
    // The next packet of `streamIndex`, reading on as needed.
    Next next(int streamIndex, PacketPtr& packet);
    const std::optional<MediaError>& error() const { return error_; }

private:
    Demuxer(std::filesystem::path path, InputFormatPtr format)
        : path_(std::move(path)), format_(std::move(format)) {}
    bool selected(int index) const;
    // Reads from the first packet on again, as a new opening reads.
    std::optional<MediaError> rewind();
    // Reads one packet from the file into its stream's queue.
    Next readOne();
    void clearQueues();

    std::filesystem::path path_;
    InputFormatPtr format_;
    std::mutex mutex_;  // guards reading and the queues
    std::vector<std::deque<PacketPtr>> queues_;
    std::vector<bool> selected_;
    bool ended_ = false;
    bool atStart_ = true;  // nothing read or sought since the opening
    std::optional<MediaError> error_;
};

}  // namespace qf::media
