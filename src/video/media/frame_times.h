#pragma once

// When the frames of a movie's first video track start, as its container
// says: the presentation times of the track's packets, read without
// decoding, a stretch of the track at a time, so that a look around one
// place of a long movie never reads the whole of it. Containers round
// frame times to their time base (33 ms steps for 29.97 frames a second in
// Matroska) and a variable-rate movie has no steady rate at all: these are
// the frames a player shows.
//
// Threads: a reader belongs to one thread at a time.

#include <filesystem>
#include <memory>
#include <vector>

#include "video/media/media_time.h"
#include "video/media/result.h"

namespace qf::media {

class Demuxer;

// The frames of a stretch of the track: every frame that starts in
// [from, to] is in starts, in order, as exact asset times. from is −∞ when
// the stretch begins with the track's first frame (no frame starts before
// the first of starts), to is +∞ when it ends with its last.
struct FrameSpan {
    MediaTime from = MediaTime::negativeInfinityTime();
    MediaTime to = MediaTime::positiveInfinityTime();
    std::vector<MediaTime> starts;
};

class FrameTimesReader {
public:
    // Opens the movie for the frames of its first video track; fails for a
    // file that is not a movie and for a movie without video.
    static Result<std::unique_ptr<FrameTimesReader>> open(const std::filesystem::path& url);

    FrameTimesReader(const FrameTimesReader&) = delete;
    FrameTimesReader& operator=(const FrameTimesReader&) = delete;
    ~FrameTimesReader();

    // A stretch that holds [from, to] (asset times; −∞ and +∞ allowed):
    // from the key frame at or before from to the first key frame after to.
    // Packets that hold no picture (an empty one repeats the picture before
    // it) and pictures that cannot be decoded from the stretch's key frame
    // (those before the track's first key frame) are no frames.
    Result<FrameSpan> read(const MediaTime& from, const MediaTime& to);

private:
    FrameTimesReader() = default;
    // The packet's start (asset time); invalid when it has no time.
    MediaTime startOf(std::int64_t pts, std::int64_t dts) const;

    std::unique_ptr<Demuxer> demuxer_;
    int stream_ = -1;
};

}  // namespace qf::media
