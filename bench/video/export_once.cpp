// One export of a movie with the service's settings, for hyperfine and
// /usr/bin/time: qf_video_export_once <input> <output>.

#include <iostream>

extern "C" {
#include <libavutil/log.h>
}

#include "video/bench_clip.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qf_video_export_once <input> <output>\n";
        return 2;
    }
    av_log_set_level(AV_LOG_ERROR);
    return qf::bench::exportOnce(argv[1], argv[2]);
}
