#pragma once

// The thumbnail generator's reader: the key frame at or before a time of the
// first video track, decoded alone and scaled to a small upright RGBA
// picture. One reader belongs to one thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "video/media/av_types.h"
#include "video/media/demuxer.h"
#include "video/media/frame.h"
#include "video/media/result.h"

namespace qf::media {

class KeyFrameReader {
public:
    // Opens the movie for pictures height pixels high; fails for a file that
    // is not a movie and for a movie without video.
    static Result<std::unique_ptr<KeyFrameReader>> open(const std::filesystem::path& url, int height);

    // The key frame at or before time (asset time; before the first frame,
    // the first key frame): its packet, undecoded.
    Result<PacketPtr> keyFrameAtOrBefore(const MediaTime& time);
    // When the packet's picture starts to show (asset time).
    MediaTime timeOf(const AVPacket& packet) const;
    // The stream's own time stamp of the packet (its presentation time, else
    // its decoding time): one key frame's identity.
    static std::int64_t stamp(const AVPacket& packet);

    // The packet decoded on its own and made into the picture.
    Result<std::vector<std::uint8_t>> picture(const AVPacket& packet);
    int width() const { return width_; }
    int height() const { return height_; }

private:
    KeyFrameReader() = default;
    Result<FramePtr> decodeAlone(const AVPacket& packet);
    // The picture scaled to the output's size, still in the stored orientation.
    Result<FramePtr> scale(const AVFrame& frame);

    std::unique_ptr<Demuxer> demuxer_;
    int stream_ = -1;
    CodecContextPtr decoder_;
    int quarterTurns_ = 0;  // clockwise, to show the picture upright
    int width_ = 0;         // upright
    int height_ = 0;
    ScaleContextPtr scaler_;
    int scalerKey_[4] = {0, 0, -1, 0};  // source width, height, format, full range
};

}  // namespace qf::media
