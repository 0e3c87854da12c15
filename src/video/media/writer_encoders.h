#pragma once

// The encoders a writer input opens: libx264 for H.264, FFmpeg's native AAC.

#include "video/media/av_types.h"
#include "video/media/output_settings.h"
#include "video/media/result.h"

namespace qf::media {

Result<CodecContextPtr> openVideoEncoder(const VideoSettings& settings, bool globalHeader);
Result<CodecContextPtr> openAudioEncoder(const AudioSettings& settings, bool globalHeader);

}  // namespace qf::media
