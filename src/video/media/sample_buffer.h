#pragma once

// One decoded unit passing from a reader output to a writer input: a picture
// (yuv420p, already composed to the target size) or a block of audio samples
// (planar float, 44,100 Hz stereo), stamped in the source's timeline.

#include "video/media/asset.h"
#include "video/media/frame.h"
#include "video/media/media_time.h"

namespace qf::media {

struct SampleBuffer {
    MediaType mediaType = MediaType::other;
    MediaTime presentationTime = MediaTime::invalidTime();
    MediaTime duration = MediaTime::invalidTime();
    FramePtr frame;
};

}  // namespace qf::media
