#pragma once

// Helpers the media layer's sources share.

#include <filesystem>

#include "video/media/av_types.h"
#include "video/media/geometry.h"
#include "video/media/media_time.h"
#include "video/media/result.h"

namespace qf::media {

// How much of its streams a movie's opening learns:
//  - probed: everything, decoding the first pictures and sounds as needed;
//  - named: what the container's header says, probed only when it does not
//    name every stream's codec (enough to choose and open decoders).
enum class StreamInfo { probed, named };

// Opens a movie and reads its stream information.
Result<InputFormatPtr> openInput(const std::filesystem::path& path, StreamInfo info = StreamInfo::probed);

// FFmpeg's log, the whole process's, written as FFmpeg writes it on its own
// (standard error, from its own level up): a library that has taken it over
// gives it back.
void restoreFfmpegLog();

// The index of the first video stream that is not a cover picture; -1 when
// there is none.
int firstVideoStream(const AVFormatContext* format);

// A stream time in the platform's time type, exactly where it fits (invalid
// for AV_NOPTS_VALUE).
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
// One frame's duration at the stated rate, exactly (1001/30000 s at 29.97
// frames a second); invalid when the container gives no rate.
MediaTime streamFrameDuration(const AVStream* stream);

// A decoder for the stream on that many threads (0: FFmpeg's choice, one per
// processor and one more; 1: the caller's thread alone); fails when none opens.
Result<CodecContextPtr> openDecoder(const AVStream* stream, int threads);

// The plain format of a full-range ("J") YUV format, with fullRange set for
// one; any other format as it is (fullRange untouched). swscale wants the
// plain formats, with the range as an option.
AVPixelFormat withoutFullRange(AVPixelFormat format, bool& fullRange);

// The decoding threads a transcoder needs to feed its H.264 encoder from
// pictures of sourcePixels that it scales to outputPixels, on that many
// processors: the share of the work that decoding takes (it costs about a
// ninth of the encoding per pixel) with a third more (frame threads do not
// scale perfectly, and a source of high bit rate decodes slower), rounded up;
// at least two where there are two processors, so that one picture decodes
// while the encoder takes the last, and at most one per processor. Each
// thread holds pictures and tables of its own (at 4K some 20 MB), so more
// would only take memory, the encoder being the bottleneck.
int transcodingDecoderThreads(double sourcePixels, double outputPixels, int processors);

}  // namespace qf::media
