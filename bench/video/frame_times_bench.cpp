// The frame times of a two-hour movie (720p30 H.264 at about 2.5 Mbit/s with
// AAC sound, a key frame every 2 s, in MPEG-4 and in Matroska), as the
// trimming strip reads them: a stretch of a second either side of a time
// with the reader opened first (what the first key press in a place waits
// for) and with it open (each later place), and the whole track; next to
// the ffprobe command line listing the time of every video packet. The
// movies are made once in the benchmarks' folder (about 2.3 GB each).
//   qf_frame_times_bench [Google Benchmark's options]

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "video/bench_clip.h"
#include "video/media/frame_times.h"

namespace {

namespace fs = std::filesystem;
using qf::media::FrameTimesReader;
using qf::media::MediaTime;

constexpr int kHours = 2;

void make(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::cerr << "cannot run " << command << "\n";
        std::exit(1);
    }
}

// The two-hour movie in the container of that extension: a minute made
// once, then copied end to end.
fs::path longMovie(const std::string& extension) {
    const fs::path folder = qf::bench::defaultClipFolder();
    fs::create_directories(folder);
    fs::path movie = folder / ("long-720p30-" + std::to_string(kHours) + "h." + extension);
    if (fs::exists(movie)) return movie;
    const fs::path minute = folder / "minute-720p30.mp4";
    if (!fs::exists(minute)) {
        make(
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=30:d=60 "
            "-f lavfi -i \"sine=f=440:r=48000:d=60,aformat=channel_layouts=stereo\" "
            "-vf noise=alls=6:allf=t -c:v libx264 -preset veryfast -b:v 2500k -g 60 -pix_fmt yuv420p "
            "-c:a aac -b:a 128k '" +
            minute.string() + "'");
    }
    const fs::path list = folder / "minutes.txt";
    {
        std::ofstream out(list);
        for (int i = 0; i < kHours * 60; ++i) out << "file '" << minute.string() << "'\n";
    }
    const fs::path partial = folder / ("partial." + extension);
    make("ffmpeg -nostdin -v error -y -f concat -safe 0 -i '" + list.string() + "' -c copy '" +
         partial.string() + "'");
    fs::rename(partial, movie);
    return movie;
}

const char* extensionOf(const benchmark::State& state) { return state.range(0) == 0 ? "mp4" : "mkv"; }

// An hour in, and places around it, a minute apart.
MediaTime place(std::int64_t n) { return MediaTime::make(3600 + 60 * (n % 30), 1); }

bool readAround(FrameTimesReader& reader, const MediaTime& t) {
    const MediaTime second = MediaTime::make(1, 1);
    return static_cast<bool>(reader.read(t - second, t + second));
}

void BM_OpenAndReadAround(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    const fs::path movie = longMovie(extensionOf(state));
    std::int64_t n = 0;
    for (auto _ : state) {
        auto reader = FrameTimesReader::open(movie);
        if (!reader || !readAround(*reader.value(), place(n++))) state.SkipWithError("cannot read");
    }
}

void BM_ReadAround(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    auto reader = FrameTimesReader::open(longMovie(extensionOf(state)));
    if (!reader) {
        state.SkipWithError("cannot open");
        return;
    }
    std::int64_t n = 0;
    for (auto _ : state) {
        if (!readAround(*reader.value(), place(n++))) state.SkipWithError("cannot read");
    }
}

void BM_ReadWholeTrack(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    const fs::path movie = longMovie(extensionOf(state));
    for (auto _ : state) {
        auto reader = FrameTimesReader::open(movie);
        if (!reader) {
            state.SkipWithError("cannot open");
            break;
        }
        const auto whole =
            reader.value()->read(MediaTime::negativeInfinityTime(), MediaTime::positiveInfinityTime());
        if (!whole) state.SkipWithError("cannot read");
        state.counters["frames"] = whole ? static_cast<double>(whole.value().starts.size()) : 0;
    }
}

void BM_FfprobeWholeTrack(benchmark::State& state) {
    const fs::path movie = longMovie(extensionOf(state));
    const std::string command =
        "ffprobe -v error -select_streams v:0 -show_entries packet=pts -of csv=p=0 '" + movie.string() +
        "' > /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffprobe failed");
    }
}

// 0: MPEG-4, 1: Matroska.
BENCHMARK(BM_OpenAndReadAround)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadAround)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWholeTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_FfprobeWholeTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
