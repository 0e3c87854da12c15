// One export of a movie with the service's settings, for hyperfine and
// /usr/bin/time, and the two other halves of bench/video's scripts:
//   qf_video_export_once <input> <output>           exports once
//   qf_video_export_once --make-clip [folder]       makes the benchmark clip
//                                                   (once) and prints its path
//   qf_video_export_once --peer-command <in> <out>  prints the ffmpeg command
//                                                   line doing the same job

#include <iostream>
#include <string_view>

extern "C" {
#include <libavutil/log.h>
}

#include "video/bench_clip.h"

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode == "--make-clip" && argc <= 3) {
        std::cout << (argc == 3 ? qf::bench::benchClip(argv[2]) : qf::bench::benchClip()).string() << "\n";
        return 0;
    }
    if (mode == "--peer-command" && argc == 4) {
        std::cout << qf::bench::peerCommand(argv[2], argv[3]) << "\n";
        return 0;
    }
    if (argc != 3 || mode.starts_with("--")) {
        std::cerr << "usage: qf_video_export_once <input> <output>\n"
                     "       qf_video_export_once --make-clip [folder]\n"
                     "       qf_video_export_once --peer-command <input> <output>\n";
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    return qf::bench::exportOnce(argv[1], argv[2]);
}
