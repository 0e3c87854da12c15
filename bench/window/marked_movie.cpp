/*
 * Builds the window benchmark's marked movies with ffmpeg and reads their frame numbers back from
 * screen pixels. makeMarkedMovie keeps each movie under a name made from its size, rate and
 * length, so a later run finds it and skips encoding; for more than one copy it first makes the
 * single movie, then joins copies of it. markOf sorts one pixel into magenta, green or neither,
 * and frameNumberOf applies it at the middle of each block of a band row to rebuild the number bit
 * by bit.
 */
#include "window/marked_movie.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace qf::bench {

namespace {

// The movie copied end to end, stream by stream.
std::filesystem::path copiedEndToEnd(const std::filesystem::path& part, int copies) {
    // For copies 240, "marked-720p-30fps-20s.mp4" becomes "marked-720p-30fps-20s-x240.mp4".
    std::filesystem::path file = part;
    file.replace_extension("");
    file += "-x" + std::to_string(copies) + ".mp4";
    if (std::filesystem::exists(file)) return file;
    const std::filesystem::path list = file.string() + ".list";
    {
        std::ofstream out(list);
        for (int i = 0; i < copies; ++i) out << "file '" << part.string() << "'\n";
    }
    // Writing to a partial name and renaming only on success keeps the exists check from taking an
    // interrupted run's file as finished.
    const std::filesystem::path partial = file.string() + ".partial.mp4";
    const std::string command = "ffmpeg -nostdin -v error -y -f concat -safe 0 -i '" + list.string() +
                                "' -c copy '" + partial.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + file.string());
    std::filesystem::rename(partial, file);
    std::filesystem::remove(list);
    return file;
}

}  // namespace

std::filesystem::path makeMarkedMovie(const MarkedMovie& movie, const std::filesystem::path& folder) {
    // The single movie is made or found first under its plain name, then joined copies.
    if (movie.copies > 1) {
        MarkedMovie once = movie;
        once.copies = 1;
        return copiedEndToEnd(makeMarkedMovie(once, folder), movie.copies);
    }
    std::filesystem::create_directories(folder);
    const std::string length = std::to_string(movie.seconds);
    const std::string rate = std::to_string(kMarkedFrameRate);
    std::filesystem::path file = folder / ("marked-" + movie.name + "-" + rate + "fps-" + length + "s.mp4");
    if (std::filesystem::exists(file)) return file;

    // The band: black margins (so that it stands apart from the picture's own
    // colours), magenta across, then one green block per set bit of n.
    std::string band =
        "drawbox=x=0:y=ih*3/16-ih/64:w=iw:h=ih/8+ih/32:color=black:t=fill,"
        "drawbox=x=0:y=ih*3/16:w=iw:h=ih/8:color=0xFF00FF:t=fill";
    // Block bit is green only when floor(n / 2^bit) is odd, that is when bit "bit" of n is set:
    // frame 5 lights blocks 0 and 2.
    for (int bit = 0; bit < kMarkBits; ++bit) {
        band += ",drawbox=x=iw*" + std::to_string(bit) + "/" + std::to_string(kMarkBits) +
                ":y=ih*3/16:w=iw/" + std::to_string(kMarkBits) +
                ":h=ih/8:color=0x00FF00:t=fill:enable='mod(floor(n/" + std::to_string(1 << bit) + "),2)'";
    }
    const std::filesystem::path partial = file.string() + ".partial.mp4";
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=" + std::to_string(movie.width) + "x" +
        std::to_string(movie.height) + ":r=" + rate + ":d=" + length +
        " -f lavfi -i \"sine=f=440:r=48000:d=" + length +
        ",aformat=channel_layouts=stereo\" -vf \"noise=alls=6:allf=t," + band +
        "\" -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p -c:a aac -b:a 192k '" + partial.string() +
        "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make " + file.string());
    std::filesystem::rename(partial, file);
    return file;
}

Mark markOf(std::uint32_t pixel) {
    const int red = static_cast<int>((pixel >> 16) & 0xFF);
    const int green = static_cast<int>((pixel >> 8) & 0xFF);
    const int blue = static_cast<int>(pixel & 0xFF);
    // Black margins and the test picture fall to none, so the row can be rejected.
    if (red > 160 && blue > 160 && green < 96) return Mark::clear;
    if (green > 160 && red < 96 && blue < 96) return Mark::set;
    return Mark::none;
}

std::optional<int> frameNumberOf(const std::vector<std::uint32_t>& row, int left, int right) {
    // Each block must be at least two pixels wide; right is exclusive.
    if (right - left < 2 * kMarkBits || left < 0 || static_cast<std::size_t>(right) > row.size()) {
        return std::nullopt;
    }
    int number = 0;
    for (int bit = 0; bit < kMarkBits; ++bit) {
        // With left 0 and right 1280, block 0 is read at x 64 and block 9 at x 1216.
        const int x = left + static_cast<int>((bit + 0.5) * (right - left) / kMarkBits);
        const Mark mark = markOf(row[static_cast<std::size_t>(x)]);
        // One unreadable block rejects the whole number rather than misreading it.
        if (mark == Mark::none) return std::nullopt;
        if (mark == Mark::set) number |= 1 << bit;
    }
    return number;
}

}  // namespace qf::bench
