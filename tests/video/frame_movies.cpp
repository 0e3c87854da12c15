/*
 * Defines the irregularly timed fixture movies as ffmpeg argument strings assembled from shared
 * fragments. The list is built once, in a function-local static, on the first call to frameMovies.
 * path() hands each movie's file name and arguments to ffmpegMovie.
 */
#include "video/frame_movies.h"

#include "video/movie_fixtures.h"

namespace qf::test {
namespace {

// Luma is 16 + 7·N mod 220 for frame number N, and chroma stays neutral at 128. The comma inside
// mod is backslash-escaped so that ffmpeg does not read it as a filter separator.
const std::string kRamp = "geq=lum='16+mod(N*7\\,220)':cb=128:cr=128";
// -bf 2 allows B-frames, so packets are stored out of presentation order.
const std::string kH264 = " -c:v libx264 -preset ultrafast -bf 2 -pix_fmt yuv420p ";
// Frames at 1/600 s, passed through as they come.
const std::string kTicks600 = " -fps_mode passthrough -enc_time_base 1/600 -video_track_timescale 600 ";

// A 64×48 black source at the given rate and duration, which the ramp filter then paints.
std::string black(const std::string& rate, int seconds) {
    return "-f lavfi -i color=black:s=64x48:r=" + rate + ":d=" + std::to_string(seconds) + " ";
}

}  // namespace

std::filesystem::path FrameMovie::path() const { return ffmpegMovie(file, arguments); }

const std::vector<FrameMovie>& frameMovies() {
    // In QuickTimeTicks20And21, setpts floor(N·41/2) at 1/600 gives ticks 0, 20, 41, 61, 82, which
    // are 20 and 21 apart in turn. In MissingFrame, select drops frame 1, and passthrough keeps
    // the gap it leaves in the timestamps.
    static const std::vector<FrameMovie> movies = {
        {"Matroska", "frames-29.97.mkv", black("30000/1001", 3) + "-vf " + kRamp + kH264},
        {"WebM", "frames-30.webm",
         black("30", 3) + "-f lavfi -i sine=r=48000:d=3 -vf " + kRamp +
             " -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -pix_fmt yuv420p -c:a libopus "},
        {"MPEG4TimeScale1000", "frames-29.97-1000.mp4",
         black("30000/1001", 3) + "-vf " + kRamp + kH264 + "-video_track_timescale 1000 "},
        {"MPEG4TimeScale90000", "frames-23.976-90000.mp4",
         black("24000/1001", 3) + "-vf " + kRamp + kH264 + "-video_track_timescale 90000 "},
        {"QuickTimeTimeScale600", "frames-29.97-600.mov",
         black("30000/1001", 3) + "-vf " + kRamp + kH264 + "-video_track_timescale 600 "},
        {"QuickTimeTicks20And21", "frames-20-21.mov",
         black("30", 3) + "-vf \"" + kRamp + ",settb=1/600,setpts='floor(N*41/2)'\"" + kTicks600 + kH264},
        {"VariableRate", "frames-30-15-60.mp4",
         black("30", 1) + black("15", 1) + black("60", 1) +
             "-filter_complex \"[0][1][2]concat=n=3:v=1,settb=1/600," + kRamp + "\"" + kTicks600 + kH264},
        {"MissingFrame", "frames-missing.avi",
         black("25", 3) + "-vf \"select='not(eq(n\\,1))'," + kRamp +
             "\" -fps_mode passthrough -c:v mjpeg -q:v 2 "},
    };
    return movies;
}

// googletest prints a case by its file name alone.
void PrintTo(const FrameMovie& movie, std::ostream* out) { *out << movie.file; }

}  // namespace qf::test
