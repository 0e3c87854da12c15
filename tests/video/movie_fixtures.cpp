#include "video/movie_fixtures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include <sys/wait.h>

#include "support/temp_home.h"

namespace qf::test {
namespace {

const char* kFfmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -y ";

std::filesystem::path fixtureDir() {
    auto dir = TempHome::path() / "movies";
    std::filesystem::create_directories(dir);
    return dir;
}

void make(const std::string& command) {
    const CommandResult result = run(command);
    if (result.status != 0) {
        throw std::runtime_error("fixture command failed: " + command);
    }
}

void truncateTo(const std::filesystem::path& from, const std::filesystem::path& to, double fraction) {
    const std::string bytes = readFile(from);
    std::ofstream out(to, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(static_cast<double>(bytes.size()) * fraction));
}

std::filesystem::path create(Movie which) {
    const auto dir = fixtureDir();
    const std::string ramp = "geq=lum='16+mod(N*7\\,220)':cb=128:cr=128";
    switch (which) {
    case Movie::hd30: {
        auto file = dir / "hd30.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=1920x1080:r=30:d=2 -f lavfi -i sine=f=440:r=48000:d=2 "
             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ac 1 " + quoted(file));
        return file;
    }
    case Movie::fps60: {
        auto file = dir / "fps60.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=320x240:r=60:d=2 -f lavfi -i sine=r=48000:d=2 "
             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + quoted(file));
        return file;
    }
    case Movie::ntsc: {
        auto file = dir / "ntsc.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=64x48:r=24000/1001:d=1 -c:v libx264 -preset ultrafast "
             "-pix_fmt yuv420p " + quoted(file));
        return file;
    }
    case Movie::slow: {
        auto file = dir / "slow.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=64x48:r=1/2:d=4 -c:v libx264 -preset ultrafast "
             "-pix_fmt yuv420p " + quoted(file));
        return file;
    }
    case Movie::rotated:
    case Movie::rotatedPhone:
    case Movie::rotatedHalf: {
        // The rotate tag only reaches the display matrix on a stream copy.
        auto plain = dir / "unrotated.mp4";
        if (!std::filesystem::exists(plain)) {
            make(std::string(kFfmpeg) + "-f lavfi -i color=red:s=160x180:r=30:d=1 -f lavfi -i color=blue:s=160x180:r=30:d=1 "
                 "-filter_complex hstack -c:v libx264 -preset ultrafast -pix_fmt yuv420p " + quoted(plain));
        }
        const char* angle = which == Movie::rotated ? "90" : (which == Movie::rotatedPhone ? "270" : "180");
        auto file = dir / (std::string("rotated") + angle + ".mp4");
        make(std::string(kFfmpeg) + "-i " + quoted(plain) + " -c copy -metadata:s:v:0 rotate=" + angle + " " + quoted(file));
        return file;
    }
    case Movie::anamorphic: {
        auto file = dir / "anamorphic.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=720x480:r=10:d=1 -vf setsar=32/27 "
             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p " + quoted(file));
        return file;
    }
    case Movie::rampTS: {
        auto file = dir / "ramp.ts";
        make(std::string(kFfmpeg) + "-f lavfi -i color=black:s=160x120:r=30:d=10 -f lavfi -i sine=r=48000:d=10 -vf " +
             ramp + " -c:v libx264 -preset ultrafast -g 60 -pix_fmt yuv420p -c:a aac -f mpegts " + quoted(file));
        return file;
    }
    case Movie::rampTSCut: {
        const std::string bytes = readFile(movie(Movie::rampTS));
        const std::size_t skip = (bytes.size() / 10) / 188 * 188;  // whole transport packets
        auto file = dir / "ramp-cut.ts";
        std::ofstream(file, std::ios::binary)
            .write(bytes.data() + skip, static_cast<std::streamsize>(bytes.size() - skip));
        return file;
    }
    case Movie::rampMP4: {
        auto file = dir / "ramp.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i color=black:s=160x120:r=30:d=10 -f lavfi -i sine=r=48000:d=10 -vf " +
             ramp + " -c:v libx264 -preset veryfast -bf 2 -g 60 -pix_fmt yuv420p -c:a aac " + quoted(file));
        return file;
    }
    case Movie::noAudio: {
        auto file = dir / "noaudio.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=320x240:r=30:d=1 -c:v libx264 -preset ultrafast "
             "-pix_fmt yuv420p " + quoted(file));
        return file;
    }
    case Movie::audioOnly: {
        auto file = dir / "audioonly.m4a";
        make(std::string(kFfmpeg) + "-f lavfi -i sine=r=44100:d=2 -ac 2 -c:a aac " + quoted(file));
        return file;
    }
    case Movie::neither: {
        auto subtitles = dir / "neither.srt";
        std::ofstream(subtitles) << "1\n00:00:00,000 --> 00:00:01,000\nHello\n\n";
        auto file = dir / "neither.mp4";
        make(std::string(kFfmpeg) + "-i " + quoted(subtitles) + " -c:s mov_text " + quoted(file));
        return file;
    }
    case Movie::tall: {
        auto file = dir / "tall.mp4";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=100x4000:r=10:d=1 -c:v libx264 -preset ultrafast "
             "-pix_fmt yuv420p " + quoted(file));
        return file;
    }
    case Movie::truncated:
    case Movie::truncatedTail:
    case Movie::corrupt: {
        const bool front = which != Movie::truncatedTail;
        auto whole = dir / (front ? "whole-front.mp4" : "whole-tail.mp4");
        if (!std::filesystem::exists(whole)) {
            make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=320x240:r=30:d=4 -f lavfi -i sine=r=48000:d=4 "
                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " +
                 (front ? "-movflags +faststart " : "") + quoted(whole));
        }
        if (which == Movie::corrupt) {
            auto file = dir / "corrupt.mp4";
            std::string bytes = readFile(whole);
            std::mt19937 noise(7);
            for (std::size_t i = bytes.size() / 3; i < 2 * bytes.size() / 3; ++i) {
                bytes[i] = static_cast<char>(noise() & 0xFF);
            }
            std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return file;
        }
        auto file = dir / (front ? "truncated.mp4" : "truncated-tail.mp4");
        truncateTo(whole, file, 0.6);
        return file;
    }
    case Movie::textFile: {
        auto file = dir / "notes.mov";
        std::ofstream(file) << "This is not a movie.\n";
        return file;
    }
    case Movie::empty: {
        auto file = dir / "empty.mov";
        std::ofstream{file};
        return file;
    }
    case Movie::twoAudioTracks: {
        auto file = dir / "two-audio.mov";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=64x48:r=10:d=2 -f lavfi -i anullsrc=r=22050:cl=mono:d=2 "
             "-f lavfi -i \"sine=r=48000:d=2,aformat=channel_layouts=stereo\" -map 0 -map 1 -map 2 -t 2 "
             "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac " + quoted(file));
        return file;
    }
    case Movie::legacy: {
        auto file = dir / "legacy.mov";
        make(std::string(kFfmpeg) + "-f lavfi -i testsrc2=s=320x240:r=15:d=1 -c:v qtrle " + quoted(file));
        return file;
    }
    }
    throw std::logic_error("unknown fixture");
}

}  // namespace

const std::filesystem::path& movie(Movie which) {
    static std::recursive_mutex mutex;  // a fixture may be made from another
    static std::map<Movie, std::filesystem::path> made;
    std::lock_guard lock(mutex);
    auto found = made.find(which);
    if (found == made.end()) {
        found = made.emplace(which, create(which)).first;
    }
    return found->second;
}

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
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 65536> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), got);
    }
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

nlohmann::json probe(const std::filesystem::path& file) {
    const CommandResult result =
        run("ffprobe -v error -show_streams -show_format -of json " + quoted(file));
    if (result.status != 0) {
        return nullptr;
    }
    return nlohmann::json::parse(result.output);
}

nlohmann::json firstStream(const nlohmann::json& probed, const std::string& type) {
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
    const CommandResult result = run("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags "
                                     "-of json " + quoted(file));
    std::vector<PacketInfo> packets;
    if (result.status != 0) {
        return packets;
    }
    const nlohmann::json parsed = nlohmann::json::parse(result.output);
    for (const auto& packet : parsed["packets"]) {
        packets.push_back({std::stod(packet.value("pts_time", "0")),
                           packet.value("flags", "").find('K') != std::string::npos});
    }
    std::sort(packets.begin(), packets.end(), [](const PacketInfo& a, const PacketInfo& b) { return a.time < b.time; });
    return packets;
}

std::array<double, 3> RGBFrame::mean(int top, int bottom) const {
    return mean(0, top, width, bottom);
}

std::array<double, 3> RGBFrame::mean(int left, int top, int right, int bottom) const {
    std::array<double, 3> sum{0, 0, 0};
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
        value /= static_cast<double>(count == 0 ? 1 : count);
    }
    return sum;
}

RGBFrame firstFrame(const std::filesystem::path& file, int width, int height) {
    RGBFrame frame;
    frame.width = width;
    frame.height = height;
    frame.pixels = run("ffmpeg -nostdin -v error -i " + quoted(file) +
                       " -frames:v 1 -vf scale=" + std::to_string(width) + ":" + std::to_string(height) +
                       " -f rawvideo -pix_fmt rgb24 -")
                       .output;
    return frame;
}

double firstFrameLuma(const std::filesystem::path& file) {
    const std::string pixels =
        run("ffmpeg -nostdin -v error -i " + quoted(file) + " -frames:v 1 -f rawvideo -pix_fmt gray -").output;
    double sum = 0;
    for (char c : pixels) {
        sum += static_cast<unsigned char>(c);
    }
    return pixels.empty() ? -1 : sum / static_cast<double>(pixels.size());
}

double audioRMS(const std::filesystem::path& file) {
    const std::string bytes =
        run("ffmpeg -nostdin -v error -i " + quoted(file) + " -map 0:a:0 -f f32le -acodec pcm_f32le -").output;
    const std::size_t count = bytes.size() / sizeof(float);
    double sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        float sample = 0;
        std::memcpy(&sample, bytes.data() + i * sizeof(float), sizeof(float));
        sum += static_cast<double>(sample) * sample;
    }
    return count == 0 ? -1 : std::sqrt(sum / static_cast<double>(count));
}

std::vector<std::string> topLevelBoxes(const std::filesystem::path& file) {
    const std::string bytes = readFile(file);
    std::vector<std::string> boxes;
    std::size_t at = 0;
    while (at + 8 <= bytes.size()) {
        std::uint64_t size = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
        }
        boxes.push_back(bytes.substr(at + 4, 4));
        if (size == 1 && at + 16 <= bytes.size()) {
            size = 0;
            for (std::size_t i = 8; i < 16; ++i) {
                size = (size << 8) | static_cast<unsigned char>(bytes[at + i]);
            }
        } else if (size == 0) {
            break;
        }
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
    auto dir = TempHome::path() / "out" / std::to_string(counter.fetch_add(1));
    std::filesystem::create_directories(dir);
    return dir / name;
}

}  // namespace qf::test

namespace {

// libav's informational lines would drown the test output.
extern "C" void av_log_set_level(int level);
const bool kQuietLibav = [] {
    av_log_set_level(16);  // AV_LOG_ERROR
    return true;
}();

}  // namespace
