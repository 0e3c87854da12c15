#pragma once

// Helpers the media layer's sources share.

#include <filesystem>

#include "video/media/av_types.h"
#include "video/media/geometry.h"
#include "video/media/media_time.h"
#include "video/media/result.h"

namespace qf::media {

// Opens a movie and reads its stream information.
Result<InputFormatPtr> openInput(const std::filesystem::path& path);

// A stream time in the platform's time type (invalid for AV_NOPTS_VALUE).
MediaTime timeFromStream(std::int64_t ts, AVRational timeBase);
// A platform time in stream ticks, rounded down (AV_NOPTS_VALUE when not numeric).
std::int64_t timeToStream(const MediaTime& time, AVRational timeBase);

// The container's start, which asset time 0 stands for (zero when unknown).
MediaTime formatOrigin(const AVFormatContext* format);

// A track that stops this much before its stated end is taken as truncated.
inline constexpr double kTruncationToleranceSeconds = 0.5;
// The stream's end in its own ticks (its start plus its duration) when the
// container took its duration from the streams; AV_NOPTS_VALUE otherwise.
std::int64_t statedStreamEndTicks(const AVFormatContext* format, const AVStream* stream);

// The stream's rotation as clockwise quarter turns, from its display matrix.
int streamQuarterTurns(const AVStream* stream);
// The stored picture's display size: the width scaled by the pixel aspect.
Size streamDisplaySize(AVFormatContext* format, AVStream* stream);
// The stated frame rate, or 0 when the container gives none.
double streamFrameRate(const AVStream* stream);

// A decoder for the stream; fails when none opens. threads 0 turns FFmpeg's
// threading on (one thread per core); 1 decodes on the caller's thread alone.
Result<CodecContextPtr> openDecoder(const AVStream* stream, int threads = 0);

// The plain format of a full-range ("J") YUV format, with fullRange set for
// one; any other format as it is (fullRange untouched). swscale wants the
// plain formats, with the range as an option.
AVPixelFormat withoutFullRange(AVPixelFormat format, bool& fullRange);

}  // namespace qf::media
