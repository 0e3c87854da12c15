/*
 * Builds a reference timeline of a movie's frames from ffprobe alone. It reads the container's
 * start time and the first video stream's time base, then every video packet's pts and flags. The
 * constructor keeps the pts from the first key-frame packet on and sorts them into presentation
 * order. The accessors then measure those pts from the container's start, either as an exact
 * MediaTime or in integer microseconds. The microsecond forms cross-multiply by the time base, so
 * no floating point decides which frame is shown.
 */
#include "video/frame_clock.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "video/movie_fixtures.h"

namespace qf::media {

// googletest picks up this overload to print MediaTime values in failure messages.
void PrintTo(const MediaTime& time, std::ostream* out) {
    *out << time.value << "/" << time.timescale << " (" << time.seconds() << " s)";
}

}  // namespace qf::media

namespace qf::test {

FrameClock::FrameClock(const std::filesystem::path& file) {
    const auto probed = probe(file);
    // start_time comes as a decimal string of seconds. It is rounded once to whole microseconds so
    // that all later comparisons stay in integers.
    startMicros_ = std::llround(std::stod(probed["format"]["start_time"].get<std::string>()) * 1e6);
    const std::string timeBase = firstStream(probed, "video")["time_base"].get<std::string>();
    // A time base such as "1/90000" gives num_ 1 and den_ 90000.
    num_ = std::stoll(timeBase.substr(0, timeBase.find('/')));
    den_ = std::stoll(timeBase.substr(timeBase.find('/') + 1));
    const auto packets = nlohmann::json::parse(
        run("ffprobe -v error -select_streams v:0 -show_entries packet=pts,flags -of json " + quoted(file))
            .output);
    // From the first key frame on (what precedes it cannot be decoded), in
    // order of presentation.
    std::optional<std::int64_t> key;
    for (const auto& packet : packets["packets"]) {
        const std::int64_t pts = packet["pts"].get<std::int64_t>();
        if (!key && packet["flags"].get<std::string>().find('K') != std::string::npos) key = pts;
        // Any packet whose pts precedes the key frame's is dropped, even one that comes later in
        // the file.
        if (key && pts >= *key) pts_.push_back(pts);
    }
    // Packets arrive in decode order, and B-frames make their pts go back and forth.
    std::sort(pts_.begin(), pts_.end());
}

media::MediaTime FrameClock::start(std::size_t n) const {
    return media::MediaTime::make(pts_.at(n) * num_, static_cast<std::int32_t>(den_)) -
           media::MediaTime::make(startMicros_, 1'000'000);
}

std::int64_t FrameClock::startMicros(std::size_t n, bool up) const {
    // For pts 3003 at 1/90000 with a zero start, scaled is 3003000000, and dividing by 90000 gives
    // 33366 rounded down or 33367 rounded up.
    const std::int64_t scaled = pts_.at(n) * num_ * 1'000'000 - startMicros_ * den_;
    return scaled / den_ + (up && scaled % den_ != 0 ? 1 : 0);
}

std::size_t FrameClock::lastBefore(const media::MediaTime& t) const {
    std::size_t last = 0;
    // pts_ is sorted, so the last match is the latest start before t; with no match the result
    // stays 0.
    for (std::size_t n = 0; n < pts_.size(); ++n) {
        if (start(n) < t) last = n;
    }
    return last;
}

std::size_t FrameClock::shownAt(std::int64_t micros) const {
    std::size_t shown = 0;
    for (std::size_t n = 0; n < pts_.size(); ++n) {
        // Tests pts·num/den ≤ (micros + start)/10⁶ with both sides multiplied by 10⁶·den, so no
        // division rounds.
        if (pts_[n] * num_ * 1'000'000 <= (micros + startMicros_) * den_) shown = n;
    }
    return shown;
}

}  // namespace qf::test
