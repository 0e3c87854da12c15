// The transcoder against the ffmpeg command line doing the same job, in one
// run: a 20-second 1080p30 clip with stereo 48 kHz audio to 1264 × 720 at
// 2.7 Mbit/s with the same x264 preset. bench/video/compare.sh runs the same
// pair under hyperfine and /usr/bin/time for peak memory.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

extern "C" {
#include <libavutil/log.h>
}

#include "video/bench_clip.h"

namespace {

std::filesystem::path workFolder() { return qf::bench::defaultClipFolder(); }

void BM_AssetExportSession(benchmark::State& state) {
    av_log_set_level(AV_LOG_ERROR);
    const auto clip = qf::bench::benchClip(workFolder());
    const auto out = workFolder() / "ours.mp4";
    for (auto _ : state) {
        if (qf::bench::exportOnce(clip, out) != 0) {
            state.SkipWithError("export failed");
        }
    }
}

void BM_FfmpegCommandLine(benchmark::State& state) {
    const auto clip = qf::bench::benchClip(workFolder());
    const auto command = qf::bench::peerCommand(clip, workFolder() / "peer.mp4");
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
        }
    }
}

BENCHMARK(BM_FfmpegCommandLine)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_AssetExportSession)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
