#pragma once

// What a writer input encodes: the typed form of the platform's video and
// audio output-settings dictionaries.

#include <cstdint>
#include <optional>
#include <string>

#include "video/media/media_time.h"

namespace qf::media {

namespace VideoCodec {
inline const std::string h264 = "avc1";
}

namespace ProfileLevel {
inline const std::string h264Main31 = "H264_Main_3_1";
inline const std::string h264HighAutoLevel = "H264_High_AutoLevel";
}  // namespace ProfileLevel

struct VideoCompressionProperties {
    int maxKeyFrameInterval = 250;
    std::int32_t averageBitRate = 2000000;
    std::string profileLevel = ProfileLevel::h264Main31;
    // The frame rate the encoder should plan for; the reader's composition
    // gives it. None: 30 frames per second.
    std::optional<MediaTime> expectedSourceFrameDuration;
};

struct PixelAspectRatio {
    int horizontalSpacing = 1;
    int verticalSpacing = 1;
};

struct VideoSettings {
    std::string codec = VideoCodec::h264;
    float width = 0;
    float height = 0;
    VideoCompressionProperties compressionProperties;
    PixelAspectRatio pixelAspectRatio;
};

struct AudioSettings {
    std::uint32_t formatID = 0x61616320;  // 'aac ': MPEG-4 AAC
    std::uint32_t numberOfChannels = 2;
    std::uint32_t sampleRate = 44100;
    std::uint32_t encoderBitRate = 128000;
};

// Output file types, by the platform's type identifiers.
namespace FileType {
inline const std::string quickTimeMovie = "com.apple.quicktime-movie";
inline const std::string mpeg4 = "public.mpeg-4";
}  // namespace FileType

struct MetadataItem {
    std::string key;
    std::string value;
};

}  // namespace qf::media
