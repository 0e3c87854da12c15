#include "video/modernizer.h"

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/core/locations.h"
#include "platform/core/uuid.h"
#include "video/asset_export_session.h"
#include "video/export_settings.h"
#include "video/media/av_util.h"

namespace qf {
namespace {

// Bits per pixel per frame for the converted H.264 stream.
constexpr double kBitsPerPixel = 0.15;

}  // namespace

bool Modernizer::urlNeedsModernizing(const std::filesystem::path& source) {
    // Choosing and opening a decoder needs only the codecs' names, which most
    // containers' headers give without decoding anything.
    media::Result<media::InputFormatPtr> opened = media::openInput(source, media::StreamInfo::named);
    if (!opened) {
        return false;  // not a movie at all: nothing a conversion could mend
    }
    AVFormatContext* format = opened.value().get();
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* stream = format->streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
            (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
            return !media::openDecoder(stream, 1).ok();
        }
    }
    return false;
}

std::optional<std::filesystem::path> Modernizer::temporaryURL() {
    const std::optional<std::filesystem::path> container = applicationGroupContainer();
    if (!container) {
        return std::nullopt;
    }
    return *container / UUID().uuidString();
}

void Modernizer::modernizeUrl(const std::filesystem::path& source, Completion completion) {
    std::optional<std::filesystem::path> destination = temporaryURL();
    if (!destination) {
        if (completion) {
            completion(std::nullopt);
        }
        return;
    }
    *destination += ".mp4";

    auto asset = media::Asset::make(source);
    auto session = AssetExportSession::make(asset);
    session->outputFileType = media::FileType::mpeg4;
    session->includeAudio = true;
    const auto videoTracks = asset->tracksWithMediaType(media::MediaType::video);
    if (!videoTracks.empty()) {
        // The movie's own upright size and frame rate, in H.264 High profile.
        const media::Size size =
            uprightEvenSize(videoTracks.front().naturalSize, videoTracks.front().preferredTransform);
        media::VideoSettings settings;
        settings.width = static_cast<float>(size.width);
        settings.height = static_cast<float>(size.height);
        const double bits = kBitsPerPixel * settings.width * settings.height *
                            cappedFrameRate(videoTracks.front().nominalFrameRate);
        settings.compressionProperties.averageBitRate =
            static_cast<std::int32_t>(std::clamp(bits, 500000.0, 50000000.0));
        settings.compressionProperties.profileLevel = media::ProfileLevel::h264HighAutoLevel;
        session->videoSettings = settings;
    }
    session->audioSettings = media::AudioSettings{};
    const std::filesystem::path output = *destination;
    session->exportAsynchronously(output, [output, completion = std::move(completion)](
                                              const std::optional<media::MediaError>& failure) {
        // Runs on the thread that ends the export.
        if (completion) {
            completion(failure ? std::nullopt : std::optional<std::filesystem::path>(output));
        }
    });
}

}  // namespace qf
