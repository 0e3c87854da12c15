#pragma once

// Movies as cameras, phones, editors and the web write them, whose frames
// keep to no steady grid: Matroska and WebM (with Opus sound, which starts
// before the picture) at 1/1000 s, MPEG-4 at time scales of 1000 and 90000,
// QuickTime at 600 (also with frames 20 and 21 ticks apart in turn), a
// variable rate (30, then 15, then 60 frames a second) and a missing frame.
// Each is a grey ramp whose luma counts its frames (16 + 7n mod 220), about
// three seconds long, made by the ffmpeg command line on first use.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace qf::test {

struct FrameMovie {
    std::string name;  // an identifier: "Matroska"
    std::string file;
    std::string arguments;  // to ffmpeg, before the output file

    std::filesystem::path path() const;
};

const std::vector<FrameMovie>& frameMovies();

void PrintTo(const FrameMovie& movie, std::ostream* out);

}  // namespace qf::test
