/*
 * Builds the media files the video tests read, by running the ffmpeg command line or by cutting
 * and patching bytes of files made that way, and measures files through ffprobe and ffmpeg output.
 * Each fixture is made once into a shared build folder: `cached` writes it under a per-process
 * temporary name and renames it into place, and `movie` also keeps a per-process map so later
 * calls skip the disk check. Some fixtures are derived from others and fetch them through `movie`
 * while holding its lock. The measuring helpers run a shell command with `run`, which returns its
 * standard output and exit status. They then parse that output as JSON, raw pixels, raw samples or
 * box headers.
 */
#include "video/movie_fixtures.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace qf::test {
namespace {

// The trailing space lets callers append arguments directly; -nostdin keeps ffmpeg from reading
// the terminal, and -y lets it overwrite a part file left by an earlier process that had the same
// pid.
const char* kFfmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

// The movies are kept in the build tree (a folder named after the fixture
// code, see tests/video/CMakeLists.txt), so that they are made once, not in
// every test process.
std::filesystem::path fixtureDir() {
    std::filesystem::path dir = QF_FIXTURE_DIR;
    // Creating the folder on every call is harmless because create_directories does nothing when
    // it exists, and it means no caller has to make it first.
    std::filesystem::create_directories(dir);
    return dir;
}

// The fixture `name`, made by `write` when the folder does not hold it yet.
// `write` fills a private file of the same extension, which then takes the
// name in one rename: test processes running side by side never see half a
// movie, and the last of two that made it at once wins.
std::filesystem::path cached(const std::string& name,
                             const std::function<void(const std::filesystem::path&)>& write) {
    auto file = fixtureDir() / name;
    // A file found here is trusted as complete, because only a finished rename ever puts one under
    // this name.
    if (std::filesystem::exists(file)) {
        return file;
    }
    const std::filesystem::path named(name);
    // The pid goes before the extension so that ffmpeg still picks the container from it:
    // "ramp.ts" in process 123 is written as "ramp.part-123.ts".
    const auto part = fixtureDir() / (named.stem().string() + ".part-" + std::to_string(::getpid()) +
                                      named.extension().string());
    try {
        write(part);
        std::filesystem::rename(part, file);
    } catch (...) {
        // The part file is removed without throwing, so that the writer's own exception is the one
        // rethrown.
        std::error_code ignored;
        std::filesystem::remove(part, ignored);
        throw;
    }
    return file;
}

void make(const std::string& command) {
    const CommandResult result = run(command);
    // A nonzero status, including -1 for a failed popen or a signal, aborts the fixture; `cached`
    // then deletes the part file.
    if (result.status != 0) {
        throw std::runtime_error("fixture command failed: " + command);
    }
}

// A fixture made by the ffmpeg command line: `arguments` are followed by
// the output file.
std::filesystem::path ffmpeg(const std::string& name, const std::string& arguments) {
    return cached(name, [&](const std::filesystem::path& out) {
        // The output path is shell-quoted because the build folder may contain spaces or quotes.
        make(std::string(kFfmpeg) + arguments + quoted(out));
    });
}

// A moving test pattern in H.264 without audio: `size` as "WxH", `rate` in
// frames per second (a fraction allowed).
std::filesystem::path testPattern(const std::string& name, const std::string& size, const std::string& rate,
                                  int seconds) {
    // The trailing space lets `ffmpeg` append the quoted output path.
    return ffmpeg(name, "-f lavfi -i testsrc2=s=" + size + ":r=" + rate + ":d=" + std::to_string(seconds) +
                            " -c:v libx264 -preset ultrafast -pix_fmt yuv420p ");
}

// A counted movie (see movie_fixtures.h), 6 s: the test pattern at `size`
// and `rate` (`interlaced`: made at twice the rate and woven into frames of
// two fields, top first) with the band over it and the beeps, encoded with
// `codecs` (the codec and container arguments).
std::filesystem::path countedMovie(const std::string& name, const std::string& size, const std::string& rate,
                                   const std::string& codecs, bool interlaced = false) {
    const std::size_t by = size.find('x');
    // The band is as wide as the picture and a quarter of its height: "640x360" gives by = 3 and
    // "640:90".
    const std::string bandSize =
        size.substr(0, by) + ":" + std::to_string(std::stoi(size.substr(by + 1)) / 4);
    const std::string pattern =
        "testsrc2=s=" + size + ":r=" + (interlaced ? std::to_string(2 * std::stoi(rate)) : rate) + ":d=6";
    const std::string beeps = R"("aevalsrc=0.5*sin(2*PI*1000*t)*lt(mod(t\,1)\,0.04):s=48000:d=6")";
    // Input 1 is a 16×16 black clip whose luma geq sets from the frame number N. The neighbor
    // scale stretches it to the band without blending levels, and overlay puts it at the top left
    // of the pattern.
    const std::string graph = R"("[1]geq=lum=16+mod(N*7\,220):cb=128:cr=128,scale=)" + bandSize +
                              ":flags=neighbor[band];[0]" +
                              (interlaced ? "tinterlace=interleave_top" : "null") +
                              R"([pattern];[pattern][band]overlay=0:0,format=yuv420p[v]")";
    // Input 2, the beeps, is mapped directly as the audio; the pattern's own inputs reach the
    // output only through [v].
    return ffmpeg(name, "-f lavfi -i " + pattern + " -f lavfi -i color=black:s=16x16:r=" + rate +
                            ":d=6 -f lavfi -i " + beeps + " -filter_complex " + graph +
                            R"( -map "[v]" -map 2 )" + codecs + " ");
}

void writeBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that cannot be opened leaves the stream failed as well, so this one check covers both
    // opening and writing.
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void truncateTo(const std::filesystem::path& from, const std::filesystem::path& to, double fraction) {
    const std::string bytes = readFile(from);
    // The length is truncated toward zero: 1,000,000 bytes at 0.6 keeps 600,000.
    const auto kept = static_cast<std::size_t>(static_cast<double>(bytes.size()) * fraction);
    writeBytes(to, std::string_view(bytes).substr(0, kept));
}

std::filesystem::path create(Movie which) {
    // The same ramp filter as the counted band: frame 40 has luma 16 + (280 mod 220) = 76.
    const std::string ramp = "geq=lum='16+mod(N*7\\,220)':cb=128:cr=128";
    // Every case returns, so the throw after the switch is reached only for a value outside the
    // listed enumerators.
    switch (which) {
    case Movie::hd30:
        return ffmpeg("hd30.mp4",
                      "-f lavfi -i testsrc2=s=1920x1080:r=30:d=2 -f lavfi -i sine=f=440:r=48000:d=2 "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 1 ");
    case Movie::fps60:
        return ffmpeg("fps60.mp4",
                      "-f lavfi -i testsrc2=s=320x240:r=60:d=2 -f lavfi -i sine=r=48000:d=2 "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ");
    case Movie::ntsc: return testPattern("ntsc.mp4", "64x48", "24000/1001", 1);
    case Movie::ntsc30: return testPattern("ntsc30.mp4", "64x48", "30000/1001", 2);
    case Movie::pal: return testPattern("pal.mp4", "64x48", "25", 2);
    case Movie::slow: return testPattern("slow.mp4", "64x48", "1/2", 4);
    case Movie::variableRate:
        // Passing the timestamps through keeps both rates in the one track.
        return ffmpeg("variable-rate.mp4",
                      "-f lavfi -i testsrc2=s=64x48:r=30:d=1 "
                      "-f lavfi -i testsrc2=s=64x48:r=15:d=1 -filter_complex \"[0][1]concat=n=2:v=1\" "
                      "-fps_mode passthrough -c:v libx264 -preset ultrafast -pix_fmt yuv420p ");
    case Movie::aviRepeatFrame:
        // The AVI muxer fills the hole the dropped frame leaves in the
        // timestamps with an empty chunk.
        return ffmpeg("repeat-frame.avi",
                      "-f lavfi -i testsrc2=s=64x48:r=25:d=2 -vf \"select='not(eq(n,10))'\" "
                      "-fps_mode passthrough -c:v mjpeg ");
    case Movie::rotated:
    case Movie::rotatedPhone:
    case Movie::rotatedHalf: {
        // The rotate tag only reaches the display matrix on a stream copy.
        const auto plain =
            ffmpeg("unrotated.mp4",
                   "-f lavfi -i color=red:s=160x180:r=30:d=1 -f lavfi -i color=blue:s=160x180:r=30:d=1 "
                   "-filter_complex hstack -c:v libx264 -preset ultrafast -pix_fmt yuv420p ");
        // rotated gets 90, rotatedPhone gets 270 and rotatedHalf gets 180, which also gives each
        // file a distinct name such as "rotated90.mp4".
        const char* angle = which == Movie::rotated ? "90" : (which == Movie::rotatedPhone ? "270" : "180");
        return ffmpeg(std::string("rotated") + angle + ".mp4",
                      "-i " + quoted(plain) + " -c copy -metadata:s:v:0 rotate=" + angle + " ");
    }
    case Movie::anamorphic:
        return ffmpeg("anamorphic.mp4",
                      "-f lavfi -i testsrc2=s=720x480:r=10:d=1 -vf setsar=32/27 "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ");
    case Movie::rampTS:
        return ffmpeg("ramp.ts",
                      "-f lavfi -i color=black:s=160x120:r=30:d=10 -f lavfi -i sine=r=48000:d=10 -vf " +
                          ramp +
                          " -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac -f mpegts ");
    case Movie::rampTSCut:
        return cached("ramp-cut.ts", [](const std::filesystem::path& out) {
            // Fetched through `movie` and not made directly, so that the whole stream is cached
            // and reused under its own enumerator.
            const std::string bytes = readFile(movie(Movie::rampTS));
            // For a 1,000,000-byte stream, 100,000 / 188 = 531 packets, so the first 99,828 bytes
            // are dropped.
            const std::size_t skip = (bytes.size() / 10) / 188 * 188;  // whole transport packets
            writeBytes(out, std::string_view(bytes).substr(skip));
        });
    case Movie::rampMP4:
        return ffmpeg("ramp.mp4",
                      "-f lavfi -i color=black:s=160x120:r=30:d=10 -f lavfi -i sine=r=48000:d=10 -vf " +
                          ramp + " -c:v libx264 -preset veryfast -bf 2 -g 60 -pix_fmt yuv420p -c:a aac ");
    case Movie::noAudio: return testPattern("noaudio.mp4", "320x240", "30", 1);
    case Movie::nhd: return testPattern("nhd.mp4", "640x360", "30", 1);
    case Movie::steady: return testPattern("steady.mp4", "160x120", "30", 10);
    case Movie::audioOnly: return ffmpeg("audioonly.m4a", "-f lavfi -i sine=r=44100:d=2 -ac 2 -c:a aac ");
    case Movie::neither: {
        const auto subtitles = cached("neither.srt", [](const std::filesystem::path& out) {
            writeBytes(out, "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n");
        });
        return ffmpeg("neither.mp4", "-i " + quoted(subtitles) + " -c:s mov_text ");
    }
    case Movie::tall: return testPattern("tall.mp4", "100x4000", "10", 1);
    case Movie::truncated:
    case Movie::truncatedTail:
    case Movie::corrupt: {
        // The corrupt movie is made from the index-first file, the same one `truncated` uses.
        const bool front = which != Movie::truncatedTail;
        // The two whole files need different names because their arguments differ: only the front
        // one moves its index ahead of the media data with faststart.
        const auto whole =
            ffmpeg(front ? "whole-front.mp4" : "whole-tail.mp4",
                   std::string("-f lavfi -i testsrc2=s=320x240:r=30:d=4 -f lavfi -i sine=r=48000:d=4 "
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ") +
                       (front ? "-movflags +faststart " : ""));
        if (which == Movie::corrupt) {
            return cached("corrupt.mp4", [&](const std::filesystem::path& out) {
                std::string bytes = readFile(whole);
                // A fixed seed writes the same noise on every run, so a remade corrupt.mp4 matches
                // earlier ones; the overwritten span for a 300-byte file is bytes 100 to 199.
                std::mt19937 noise(7);
                for (std::size_t i = bytes.size() / 3; i < 2 * bytes.size() / 3; ++i) {
                    bytes[i] = static_cast<char>(noise() & 0xFF);
                }
                writeBytes(out, bytes);
            });
        }
        // Cutting to 60 % keeps the index of the front file but removes it from the tail file,
        // which stores its index at the end.
        return cached(front ? "truncated.mp4" : "truncated-tail.mp4",
                      [&](const std::filesystem::path& out) { truncateTo(whole, out, 0.6); });
    }
    case Movie::textFile:
        return cached("notes.mov",
                      [](const std::filesystem::path& out) { writeBytes(out, "This is not a movie.\n"); });
    case Movie::empty:
        // An empty string_view writes nothing, so the file has zero bytes.
        return cached("empty.mov", [](const std::filesystem::path& out) { writeBytes(out, ""); });
    case Movie::twoAudioTracks:
        // Input 1 supplies the silent mono track and input 2 the stereo sine; -t 2 bounds the
        // output to two seconds.
        return ffmpeg(
            "two-audio.mov",
            "-f lavfi -i testsrc2=s=64x48:r=10:d=2 -f lavfi -i anullsrc=r=22050:cl=mono:d=2 "
            "-f lavfi -i \"sine=r=48000:d=2,aformat=channel_layouts=stereo\" -map 0 -map 1 -map 2 -t 2 "
            "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ");
    case Movie::long150:
        return ffmpeg("long150.mp4",
                      "-f lavfi -i testsrc2=s=64x48:r=5:d=150 -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p ");
    case Movie::short09:
        return ffmpeg("short09.mp4",
                      "-f lavfi -i testsrc2=s=64x48:r=30:d=0.9 -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p ");
    case Movie::rampVFR:
        return ffmpeg("ramp-vfr.mp4",
                      "-f lavfi -i color=black:s=160x120:r=30:d=4 -vf " + ramp +
                          ",settb=1/600,setpts='if(lt(N\\,45)\\,N\\,N+0.5)/30/TB' -fps_mode passthrough "
                          "-enc_time_base 1/600 -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p ");
    case Movie::colourSteps:
        // sc_threshold 0 and keyint_min equal to -g 30 put a key frame exactly at each one-second
        // colour change and nowhere else.
        return ffmpeg("colour-steps.mp4",
                      "-f lavfi -i color=red:s=320x180:r=30:d=1 -f lavfi -i color=lime:s=320x180:r=30:d=1 "
                      "-f lavfi -i color=blue:s=320x180:r=30:d=1 -f lavfi -i color=white:s=320x180:r=30:d=1 "
                      "-filter_complex \"[0][1][2][3]concat=n=4:v=1\" -c:v libx264 -preset veryfast -bf 2 "
                      "-g 30 -keyint_min 30 -sc_threshold 0 -pix_fmt yuv420p ");
    case Movie::legacy: return ffmpeg("legacy.mov", "-f lavfi -i testsrc2=s=320x240:r=15:d=1 -c:v qtrle ");
    case Movie::undecodable: {
        // Motion JPEG in a QuickTime movie is recognised only by the four-character code of its
        // sample entry, which the next step replaces.
        const auto mjpeg = ffmpeg("mjpeg.mov", "-f lavfi -i testsrc2=s=64x48:r=5:d=1 -c:v mjpeg ");
        return cached("undecodable.mov", [&](const std::filesystem::path& out) {
            std::string bytes = readFile(mjpeg);
            // The search starts at the sample description box so that an earlier "jpeg" in other
            // boxes is not touched; when "stsd" is absent, find returns npos and so does the
            // second search, which throws.
            const auto tag = bytes.find("jpeg", bytes.find("stsd"));
            if (tag == std::string::npos) throw std::runtime_error("no Motion JPEG sample entry");
            // The replacement is the same length, so no box size or offset changes.
            bytes.replace(tag, 4, "QFZZ");
            writeBytes(out, bytes);
        });
    }
    case Movie::soundOnly: return ffmpeg("soundonly.mov", "-f lavfi -i sine=r=44100:d=2 -ac 2 -c:a aac ");
    case Movie::counted:
        // Without -preset, libx264 uses its default settings here, unlike the ultrafast fixtures.
        return countedMovie("counted.ts", "640x360", "25", "-c:v libx264 -c:a aac -f mpegts");
    case Movie::countedInterlaced:
        return countedMovie(
            "counted-interlaced.ts", "1920x1080", "25",
            "-c:v libx264 -preset veryfast -flags +ildct+ilme -x264opts tff=1 -c:a aac -f mpegts", true);
    case Movie::countedLate:
        return ffmpeg("counted-late.ts",
                      "-i " + quoted(movie(Movie::counted)) +
                          " -c copy -muxdelay 0 -muxpreload 0 -output_ts_offset 0.06 -f mpegts ");
    case Movie::countedMP4: return ffmpeg("counted.mp4", "-i " + quoted(movie(Movie::counted)) + " -c copy ");
    case Movie::countedMOV: return ffmpeg("counted.mov", "-i " + quoted(movie(Movie::counted)) + " -c copy ");
    case Movie::countedMKV: return countedMovie("counted.mkv", "640x360", "30", "-c:v libx264 -c:a aac");
    case Movie::countedWebM:
        return countedMovie("counted.webm", "640x360", "30",
                            "-c:v libvpx-vp9 -deadline realtime -cpu-used 8 -c:a libopus");
    case Movie::countedNTSC:
        return countedMovie("counted-ntsc.mp4", "640x360", "30000/1001", "-c:v libx264 -c:a aac");
    case Movie::pictureEndsEarly:
        return ffmpeg("picture-ends-early.mp4",
                      "-f lavfi -i testsrc2=s=640x360:r=25:d=2 -f lavfi -i sine=r=48000:d=6 "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac ");
    }
    throw std::logic_error("unknown fixture");
}

}  // namespace

const std::filesystem::path& movie(Movie which) {
    // A recursive mutex is needed because create() calls movie() for derived fixtures while this
    // lock is held.
    static std::recursive_mutex mutex;  // a fixture may be made from another
    // std::map nodes never move, so the returned reference stays valid after later insertions.
    static std::map<Movie, std::filesystem::path> made;
    std::lock_guard lock(mutex);
    auto found = made.find(which);
    if (found == made.end()) {
        // If create throws, nothing is stored, so a later call tries again.
        found = made.emplace(which, create(which)).first;
    }
    return found->second;
}

std::filesystem::path patternMovie(const std::string& rate, int seconds, const std::string& size) {
    std::string name = "pattern-" + size + "-" + rate + "-" + std::to_string(seconds) + "s.mp4";
    // A rate such as "30000/1001" would otherwise add a folder to the path: the name becomes
    // "pattern-64x48-30000_1001-2s.mp4".
    std::replace(name.begin(), name.end(), '/', '_');
    return testPattern(name, size, rate, seconds);
}

std::filesystem::path ffmpegMovie(const std::string& name, const std::string& arguments) {
    // The file's name carries its recipe (FNV-1a of the arguments), so that a
    // changed recipe makes a new movie.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : arguments) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    // Sixteen hex digits plus the terminating null.
    char recipe[17];
    std::snprintf(recipe, sizeof recipe, "%016llx", static_cast<unsigned long long>(hash));
    const std::filesystem::path named(name);
    // The extension is kept last so ffmpeg still chooses the container from it: "clip.mkv" becomes
    // "clip-<16 hex digits>.mkv".
    return ffmpeg(named.stem().string() + "-" + recipe + named.extension().string(), arguments);
}

// Wraps the path in single quotes for a POSIX shell, where nothing inside is special except the
// quote itself, which is closed, escaped and reopened: it's becomes 'it'\''s'.
std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (char c : path.string()) {
        if (c == '\'') {
            text += "'\\''";
        } else {
            text += c;
        }
    }
    return text + "'";
}

CommandResult run(const std::string& command) {
    CommandResult result;
    // Only standard output is read, so a command whose useful output goes to standard error
    // returns an empty string.
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        // A failed popen returns the default result: status -1 and no output.
        return result;
    }
    std::array<char, 65536> buffer{};
    std::size_t got = 0;
    // The loop reads until end of file, so the whole output is held in memory at once.
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    // A command killed by a signal has no exit code and also reports -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

nlohmann::json probe(const std::filesystem::path& file) {
    const CommandResult result = run("ffprobe -v error -show_streams -show_format -of json " + quoted(file));
    if (result.status != 0) {
        // A failed probe gives a null JSON value, which `firstStream` treats as having no streams.
        return nullptr;
    }
    return nlohmann::json::parse(result.output);
}

double number(const nlohmann::json& value) {
    // ffprobe writes many numeric fields such as durations and bit rates as strings, so both forms
    // are accepted.
    return value.is_string() ? std::stod(value.get<std::string>()) : value.get<double>();
}

double rate(const std::string& fraction) {
    const auto slash = fraction.find('/');
    const double den = std::stod(fraction.substr(slash + 1));
    // "30000/1001" gives about 29.97; "0/0", which ffprobe prints for an unknown rate, gives 0
    // instead of dividing by zero.
    return den == 0 ? 0 : std::stod(fraction.substr(0, slash)) / den;
}

nlohmann::json firstStream(const nlohmann::json& probed, const std::string& type) {
    // The stream is returned by value; a probe that failed or that has no streams array yields
    // null.
    if (probed.is_object() && probed.contains("streams")) {
        for (const auto& stream : probed["streams"]) {
            if (stream.value("codec_type", "") == type) {
                return stream;
            }
        }
    }
    return nullptr;
}

std::vector<PacketInfo> videoPackets(const std::filesystem::path& file) {
    const CommandResult result =
        run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags "
            "-of json " +
            quoted(file));
    std::vector<PacketInfo> packets;
    if (result.status != 0) {
        return packets;
    }
    const nlohmann::json parsed = nlohmann::json::parse(result.output);
    // Packets come in decode order, so with B-frames their times are not monotonic until the sort
    // below.
    for (const auto& packet : parsed["packets"]) {
        // A packet without pts_time counts as time 0, and "K" in its flags marks a key frame.
        packets.push_back({std::stod(packet.value("pts_time", "0")),
                           packet.value("flags", "").find('K') != std::string::npos});
    }
    std::sort(packets.begin(), packets.end(),
              [](const PacketInfo& a, const PacketInfo& b) { return a.time < b.time; });
    return packets;
}

VideoTiming videoTiming(const std::filesystem::path& file) {
    const CommandResult result =
        run("ffprobe -v error -select_streams v:0 -show_entries packet=pts:frame=best_effort_timestamp_time:"
            "stream=duration -of json " +
            quoted(file));
    VideoTiming timing;
    if (result.status != 0) {
        return timing;
    }
    const nlohmann::json parsed = nlohmann::json::parse(result.output);
    // Asked for both, ffprobe lists packets and frames together.
    for (const auto& entry : parsed.value("packets_and_frames", nlohmann::json::array())) {
        if (entry.value("type", "") == "frame") {
            timing.frameTimes.push_back(std::stod(entry.value("best_effort_timestamp_time", "0")));
        } else if (entry.value("type", "") == "packet") {
            ++timing.packets;
        }
    }
    // Frames are sorted because the sort only costs a pass and callers compare times in
    // presentation order.
    std::sort(timing.frameTimes.begin(), timing.frameTimes.end());
    const auto& streams = parsed.value("streams", nlohmann::json::array());
    // select_streams limits the streams list to the first video stream, so index 0 is that stream
    // when present; a container without a stream duration leaves 0.
    if (!streams.empty() && streams[0].contains("duration")) {
        timing.duration = std::stod(streams[0]["duration"].get<std::string>());
    }
    return timing;
}

// Covers the full width, so the whole rows from `top` up to but not including `bottom` are
// averaged.
std::array<double, 3> RGBFrame::mean(int top, int bottom) const { return mean(0, top, width, bottom); }

std::array<double, 3> RGBFrame::mean(int left, int top, int right, int bottom) const {
    std::array<double, 3> sum{0, 0, 0};
    // Pixels are packed r, g, b with no row padding, as `firstFrame` produces them; the rectangle
    // must lie inside the frame, since indices are not checked.
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::size_t count = 0;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 3;
            for (std::size_t c = 0; c < 3; ++c) {
                sum[c] += static_cast<unsigned char>(pixels[at + c]);
            }
            ++count;
        }
    }
    for (auto& value : sum) {
        // An empty rectangle divides by 1 and returns zeros.
        value /= static_cast<double>(count == 0 ? 1 : count);
    }
    return sum;
}

RGBFrame firstFrame(const std::filesystem::path& file, int width, int height) {
    RGBFrame frame;
    frame.width = width;
    frame.height = height;
    // Scaling to the requested size makes a successful decode exactly width × height × 3 bytes; a
    // failed one leaves pixels empty.
    frame.pixels = run("ffmpeg -nostdin -v error -i " + quoted(file) + " -frames:v 1 -vf scale=" +
                       std::to_string(width) + ":" + std::to_string(height) + " -f rawvideo -pix_fmt rgb24 -")
                       .output;
    return frame;
}

double firstFrameLuma(const std::filesystem::path& file) {
    const std::string pixels =
        run("ffmpeg -nostdin -v error -i " + quoted(file) + " -frames:v 1 -f rawvideo -pix_fmt gray -")
            .output;
    double sum = 0;
    for (char c : pixels) {
        sum += static_cast<unsigned char>(c);
    }
    // -1 marks a file that decoded no frame, a value no mean of 0 to 255 can take.
    return pixels.empty() ? -1 : sum / static_cast<double>(pixels.size());
}

double audioRMS(const std::filesystem::path& file) {
    const std::string bytes =
        run("ffmpeg -nostdin -v error -i " + quoted(file) + " -map 0:a:0 -f f32le -acodec pcm_f32le -")
            .output;
    const std::size_t count = bytes.size() / sizeof(float);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float sample = 0;
        // The bytes are copied as native floats, which matches f32le on a little-endian host;
        // memcpy avoids reading through a misaligned pointer.
        std::memcpy(&sample, bytes.data() + i * sizeof(float), sizeof(float));
        sum += static_cast<double>(sample) * sample;
    }
    // -1 marks a file with no audio track or no decoded samples.
    return count == 0 ? -1 : std::sqrt(sum / static_cast<double>(count));
}

std::vector<double> bandLevels(const std::filesystem::path& file) {
    // Rows 3 % to 20 % of the picture: inside the band wherever the export
    // crops it, clear of its edge. Every decoded picture, none repeated or dropped.
    constexpr std::size_t kPixels = 32;  // 8 × 4
    const std::string pixels = run("ffmpeg -nostdin -v error -i " + quoted(file) +
                                   " -map 0:v:0 -vf crop=iw:ih*17/100:0:ih*3/100,scale=8:4:flags=area "
                                   "-fps_mode passthrough -f rawvideo -pix_fmt gray -")
                                   .output;
    std::vector<double> levels;
    // Each picture yields exactly 32 grey bytes, so the output splits into fixed chunks; a
    // trailing partial chunk is ignored.
    for (std::size_t at = 0; at + kPixels <= pixels.size(); at += kPixels) {
        double sum = 0;
        for (std::size_t i = at; i < at + kPixels; ++i) {
            sum += static_cast<unsigned char>(pixels[i]);
        }
        // The command line reads the limited range back as full-range grey.
        levels.push_back(sum / kPixels * 219.0 / 255.0);
    }
    return levels;
}

int countedFrame(double level, int near) {
    int best = -1;
    // A level more than 3 from every candidate leaves -1; because the comparison is strict, the
    // earliest frame wins a tie.
    double bestError = 3.0;
    for (int frame = std::max(0, near - 15); frame <= near + 15; ++frame) {
        // Neighbouring frames differ by 7 levels, so the threshold picks at most one: level 60
        // near 40 searches frames 25 to 55 and finds frame 40 (280 mod 220 = 60).
        const double error = std::abs(level - (frame * 7) % 220);
        if (error < bestError) {
            bestError = error;
            best = frame;
        }
    }
    return best;
}

std::optional<double> beepOnset(const std::string& input) {
    constexpr int kRate = 48000;
    const std::string bytes =
        run("ffmpeg -nostdin -v error " + input + " -map 0:a:0 -af aresample=async=1:first_pts=0 -ac 1 -ar " +
            std::to_string(kRate) + " -f s16le -acodec pcm_s16le -")
            .output;
    int quiet = 0;
    for (std::size_t i = 0; (i + 1) * sizeof(std::int16_t) <= bytes.size(); ++i) {
        std::int16_t sample = 0;
        std::memcpy(&sample, bytes.data() + i * sizeof sample, sizeof sample);
        // A quarter of full scale: the 0.5-amplitude beep crosses it early in each cycle, while
        // silence and decoder noise stay below it.
        if (std::abs(sample) < 8000) {
            ++quiet;
        } else if (quiet >= kRate / 10) {
            return static_cast<double>(i) / kRate;
        } else {
            // A loud sample without enough preceding quiet restarts the count, so quiet samples
            // between the peaks of one beep never add up to 0.1 s.
            quiet = 0;
        }
    }
    return std::nullopt;
}

std::vector<std::string> topLevelBoxes(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    std::vector<std::string> boxes;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // Each box starts with a 32-bit big-endian size that includes the 8-byte header,
            // followed by its four-character type.
            size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        // A size of 1 means a 64-bit size follows the type; if those 8 bytes are missing, the size
        // stays 1 and the loop ends below.
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (std::size_t i = 8; i < 16; ++i) {
                size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
            }
        } else if (size == 0) {
            break;
        }
        // Any size below the header length would not advance past the header, so the walk stops
        // there.
        if (size < 8) {
            break;
        }
        at += size;
    }
    return boxes;
}

std::filesystem::path outputPath(const std::string& name) {
    // A fresh folder per call, so that repeated runs never meet an old file.
    static std::atomic<int> counter{0};
    // fetch_add gives each call its own number, even across threads, so two outputs with the same
    // name never share a folder.
    auto dir = TempHome::path() / "out" / std::to_string(counter.fetch_add(1));
    std::filesystem::create_directories(dir);
    return dir / name;
}

}  // namespace qf::test

namespace {

// libav's informational lines would drown the test output.
extern "C" void av_log_set_level(int level);
// The lambda runs during static initialisation of the test binary, so the level is set before any
// test uses libav.
const bool kQuietLibav = [] {
    av_log_set_level(16);  // AV_LOG_ERROR
    return true;
}();

}  // namespace
