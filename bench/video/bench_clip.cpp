/*
 * Supplies the video benchmarks' input clip, an ffmpeg command line to compare against, and one
 * blocking export run. benchClip generates a 1080p30 test clip with sound through ffmpeg only when
 * no file of that length already exists in the folder, so later runs reuse it. exportOnce
 * configures an export session from makeExportSettings for the whole asset and blocks the calling
 * thread on a condition variable until the completion callback reports success or failure.
 */
#include "video/bench_clip.h"

#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "video/asset_export_session.h"
#include "video/export_settings.h"

namespace qf::bench {

std::filesystem::path defaultClipFolder() {
    return std::filesystem::temp_directory_path() / "quillframe-video-bench";
}

std::filesystem::path benchClip(const std::filesystem::path& folder, int seconds) {
    std::filesystem::create_directories(folder);
    const std::string length = std::to_string(seconds);
    // The name carries the length, so 140 seconds gives clip-1080p30-140s.mp4; an existing file of
    // that name is reused without checking its contents.
    auto clip = folder / ("clip-1080p30-" + length + "s.mp4");
    if (!std::filesystem::exists(clip)) {
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1920x1080:r=30:d=" + length +
            " "
            "-f lavfi -i \"sine=f=440:r=48000:d=" +
            length +
            ",aformat=channel_layouts=stereo\" "
            "-vf noise=alls=6:allf=t -c:v libx264 -preset veryfast -crf 20 -pix_fmt yuv420p "
            "-c:a aac -b:a 192k '" +
            clip.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::cerr << "cannot make " << clip << "\n";
            // The program stops here, since callers go on to use the returned path.
            std::exit(1);
        }
    }
    return clip;
}

std::string peerCommand(const std::filesystem::path& input, const std::filesystem::path& output) {
    return "ffmpeg -nostdin -v error -y -i '" + input.string() +
           "' -vf crop=1896:1080,scale=1264:720:flags=bicubic -c:v libx264 -preset medium "
           "-profile:v main -level 3.1 -b:v 2700k -g 250 -flags +cgop -pix_fmt yuv420p "
           "-c:a aac -b:a 128k -ar 44100 -ac 2 -movflags +faststart '" +
           output.string() + "'";
}

int exportOnce(const std::filesystem::path& input, const std::filesystem::path& output) {
    std::error_code ignored;
    // The error code swallows a missing file, so the first run starts cleanly too.
    std::filesystem::remove(output, ignored);
    auto asset = media::Asset::make(input);
    auto session = AssetExportSession::make(asset);
    const auto video = asset->tracksWithMediaType(media::MediaType::video);
    // A clip with no video track gives the failing status 1 before any export starts.
    if (video.empty()) {
        return 1;
    }
    const auto range =
        exportTimeRange(media::MediaTime::invalidTime(), media::MediaTime::invalidTime(), asset->duration());
    const ExportSettings settings =
        makeExportSettings(*asset, video.front().naturalSize, range, BitRateDefaults{});
    session->outputFileType = media::FileType::mpeg4;
    session->timeRange = settings.timeRange;
    session->videoSettings = settings.videoSettings;
    session->audioSettings = settings.audioSettings;

    std::mutex mutex;
    std::condition_variable done;
    bool ended = false;
    bool ok = false;
    session->exportAsynchronously(output, [&](const std::optional<media::MediaError>& failure) {
        std::lock_guard lock(mutex);
        if (failure) {
            std::cerr << "export failed: " << failure->message << "\n";
        }
        ok = !failure;
        ended = true;
        done.notify_all();
    });
    std::unique_lock lock(mutex);
    // The predicate covers both a callback that finished before the wait began and spurious
    // wakeups.
    done.wait(lock, [&] { return ended; });
    return ok ? 0 : 1;
}

}  // namespace qf::bench
