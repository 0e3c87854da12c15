#pragma once

// The window benchmark's movies: a moving test picture with grain and a tone,
// 30 frames a second, H.264 and AAC, crossed by a band that lets an observer
// of the X server tell the movie's pixels from the window's own and read
// which frame is on show.
//
// The band spans the picture's width from 3/16 to 5/16 of its height, above
// the middle where players put their controls, between black margins. It is cut into kMarkBits
// blocks of equal width; block b is green in frame n when bit b of n is set,
// magenta otherwise. No window draws either colour, so any green or magenta
// seen in a window is the movie's.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qf::bench {

inline constexpr int kMarkBits = 10;  // frame numbers repeat every 1,024 frames
inline constexpr int kMarkedFrameRate = 30;

struct MarkedMovie {
    int width = 0;
    int height = 0;
    int seconds = 0;
    std::string name;  // "1080p", "4K"
    // The movie of `seconds` is made once, then copied end to end this many
    // times: a long movie (its index, its size) without hours of encoding.
    int copies = 1;
};

// Makes the movie once in folder (kept between runs) and returns its path.
std::filesystem::path makeMarkedMovie(const MarkedMovie& movie, const std::filesystem::path& folder);

// What a pixel (0x00RRGGBB, as a 24-bit X server stores it) shows of the band.
enum class Mark { none, clear, set };
Mark markOf(std::uint32_t pixel);

// The frame number that the band's row shows, read at each block's middle
// between the band's left and right ends; none when a block is not the band's.
std::optional<int> frameNumberOf(const std::vector<std::uint32_t>& row, int left, int right);

}  // namespace qf::bench
