#pragma once

// Movies for the media tests, made with the ffmpeg command line on first use
// and kept in the build tree for later test processes. All are small and
// short.

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qf::test {

enum class Movie {
    hd30,            // 1920×1080, 30 fps, 48 kHz mono, 2 s, MPEG-4
    fps60,           // 320×240, 60 fps, with audio, 2 s
    ntsc,            // 64×48, 24000/1001 fps, 1 s, no audio
    ntsc30,          // 64×48, 30000/1001 fps, 2 s, no audio
    pal,             // 64×48, 25 fps, 2 s, no audio
    slow,            // 64×48, half a frame per second, 4 s, no audio
    variableRate,    // 64×48, 1 s at 30 fps then 1 s at 15 fps in one MPEG-4 track, no audio
    aviRepeatFrame,  // 64×48 Motion JPEG AVI, 25 fps, 2 s, frame 10 an empty chunk (repeat the previous
                     // picture)
    rotated,         // 320×180 stored (left red, right blue), ffmpeg's rotate=90 (counter-clockwise), 1 s
    rotatedPhone,    // the same turned a quarter clockwise, as a phone held upright records
    rotatedHalf,     // the same turned upside down
    anamorphic,      // 720×480 with pixels 32:27 (853×480 on screen), 1 s
    rampTS,          // 160×120, luma = 16 + 7·frame mod 220, 30 fps, 10 s, with audio, MPEG-TS
    rampMP4,         // the same in MPEG-4 with B-frames
    rampTSCut,       // rampTS without its first 10 %: it starts inside a group of pictures
    noAudio,         // 320×240, 1 s, no audio track
    steady,          // 160×120 moving test pattern without scene cuts, 30 fps, 10 s, no audio
    audioOnly,       // 2 s of 44.1 kHz stereo AAC
    neither,         // a timed-text track only
    tall,            // 100×4000, 1 s
    truncated,       // the first 60 % of an index-first MPEG-4 (320×240, 4 s, with audio)
    truncatedTail,   // the first 60 % of an MPEG-4 whose index is at the end
    corrupt,         // an MPEG-4 whose middle third is overwritten with noise
    textFile,        // a text file named .mov
    empty,           // a zero-length .mov
    legacy,          // QuickTime Animation (qtrle) in .mov, 320×240, 1 s
    undecodable,     // a QuickTime movie whose video codec no decoder knows (Motion JPEG, its sample entry
                     // renamed)
    soundOnly,       // 2 s of AAC in a QuickTime movie (.mov), no video track
    twoAudioTracks,  // 64×48 video; a silent 22,050 Hz mono track, then a 48 kHz stereo sine; 2 s
    long150,         // 64×48, 5 fps, 150 s, no audio
    short09,         // 64×48, 30 fps, 0.9 s, no audio
    rampVFR,      // the ramp (160×120, no audio, 4 s, MPEG-4) with frames from the 46th on half a frame late
    colourSteps,  // 320×180, a second each of red, lime, blue and white, a key frame at each second,
                  // B-frames, 30 fps, 4 s, no audio, MPEG-4
    nhd,          // 640×360, 1 s, no audio
    // Counted movies, 6 s: a moving test pattern with a grey band across its
    // top quarter whose level counts the frames (16 + 7·frame mod 220, see
    // countedFrame), and a 1 kHz beep for the first 40 ms of every second.
    counted,            // 640×360, 25 fps, H.264 (one key frame, B-frames) and AAC in MPEG-TS from 1.48 s
    countedInterlaced,  // 1920×1080 interlaced, top field first, 25 frames a second, MPEG-TS
    countedLate,        // `counted` remuxed to start at 0.06 s
    countedMP4,         // `counted` remuxed into MPEG-4
    countedMOV,         // `counted` remuxed into a QuickTime movie
    countedMKV,         // 640×360, 30 fps, H.264 and AAC in Matroska (times in milliseconds)
    countedWebM,        // 640×360, 30 fps, VP9 and Opus in WebM
    countedNTSC,        // 640×360, 30000/1001 fps, H.264 and AAC in MPEG-4
    pictureEndsEarly,   // 640×360, 25 fps, its picture 2 s long, its sound 6 s, MPEG-4
};

const std::filesystem::path& movie(Movie which);

// A moving test pattern (H.264 in MPEG-4, no audio) at a frame rate as
// ffmpeg takes it ("25", "30000/1001"), seconds long, of a size "WxH"; made
// on first use.
std::filesystem::path patternMovie(const std::string& rate, int seconds, const std::string& size = "64x48");

// A movie made by the ffmpeg command line on first use and kept with the
// other fixtures: `arguments` are followed by the output file, named after
// `name` (whose extension chooses the container) and the arguments.
std::filesystem::path ffmpegMovie(const std::string& name, const std::string& arguments);

struct CommandResult {
    int status = -1;
    std::string output;  // standard output
};
// Runs a shell command; standard error is discarded.
CommandResult run(const std::string& command);
std::string quoted(const std::filesystem::path& path);

// ffprobe -show_streams -show_format as JSON.
nlohmann::json probe(const std::filesystem::path& file);
// A number ffprobe printed as a string or a number.
double number(const nlohmann::json& value);
// A rate ffprobe printed as "num/den"; 0 for a zero denominator.
double rate(const std::string& fraction);
// The first stream of the given codec_type ("video", "audio"); null when none.
nlohmann::json firstStream(const nlohmann::json& probed, const std::string& type);
// The presentation times (seconds) and key flags of the video packets.
struct PacketInfo {
    double time = 0;
    bool key = false;
};
std::vector<PacketInfo> videoPackets(const std::filesystem::path& file);

// The first video track as ffprobe reads it: how many packets it holds, the
// presentation times (seconds, in order) of the frames it decodes, and the
// track's duration.
struct VideoTiming {
    std::size_t packets = 0;
    std::vector<double> frameTimes;
    double duration = 0;
};
VideoTiming videoTiming(const std::filesystem::path& file);

// The first video frame as 8-bit RGB, decoded by the ffmpeg command line
// (which applies any rotation metadata).
struct RGBFrame {
    int width = 0;
    int height = 0;
    std::string pixels;
    // Mean colour of the rows [top, bottom) as r, g, b.
    std::array<double, 3> mean(int top, int bottom) const;
    // Mean colour of the rectangle [left, right) × [top, bottom).
    std::array<double, 3> mean(int left, int top, int right, int bottom) const;
};
RGBFrame firstFrame(const std::filesystem::path& file, int width, int height);
// Mean luma of the first frame.
double firstFrameLuma(const std::filesystem::path& file);
// Root mean square of the first audio track, decoded by the ffmpeg command line.
double audioRMS(const std::filesystem::path& file);

// The band of a counted movie in each picture of `file` as the ffmpeg
// command line decodes it: 7·frame mod 220 (0 to 219).
std::vector<double> bandLevels(const std::filesystem::path& file);
// The frame whose band shows `level`, the one nearest `near` (within 15
// frames); -1 when none does.
int countedFrame(double level, int near);
// Where the first beep of a counted movie's sound starts (the first after
// 0.1 s of quiet), in seconds from the start of what the ffmpeg command line
// decodes with these input arguments (such as "-ss 2 -i movie.ts -t 2"),
// the sound put at its time; none without a beep.
std::optional<double> beepOnset(const std::string& input);

// Top-level box types of an ISO media file, in order.
std::vector<std::string> topLevelBoxes(const std::filesystem::path& file);

// A path for an output file in a new folder of the temporary home; the
// file is not created.
std::filesystem::path outputPath(const std::string& name);

}  // namespace qf::test
