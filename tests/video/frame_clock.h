#pragma once

// A movie's frames as ffprobe reads them, independent of the code under
// test: the presentation times of the first video track's packets.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <vector>

#include "video/media/media_time.h"

namespace qf::media {

// Times in test messages: "value/timescale (seconds)".
void PrintTo(const MediaTime& time, std::ostream* out);

}  // namespace qf::media

namespace qf::test {

// A movie's frames as ffprobe reads them (independent of the player): exact
// presentation times in the stream's time base, and the container's start
// in microseconds, so that "shown at t" is decided without rounding. The
// frames are those from the track's first key frame on.
class FrameClock {
public:
    explicit FrameClock(const std::filesystem::path& file);

    std::size_t count() const { return pts_.size(); }
    // Frame n's start from the container's start, exactly.
    media::MediaTime start(std::size_t n) const;
    // Frame n's start in microseconds from the container's start, rounded
    // down or up.
    std::int64_t startMicros(std::size_t n, bool up = false) const;
    // The frame shown at t (µs from the container's start): the last that
    // starts at or before it; the first before the first frame.
    std::size_t shownAt(std::int64_t micros) const;
    // The last frame that starts before t, exactly; the first when none does.
    std::size_t lastBefore(const media::MediaTime& t) const;

private:
    std::vector<std::int64_t> pts_;
    std::int64_t num_ = 1;
    std::int64_t den_ = 1;
    std::int64_t startMicros_ = 0;
};

}  // namespace qf::test
