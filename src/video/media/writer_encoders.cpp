/*
 * Opens FFmpeg encoders for a writer input from its settings: libx264 for H.264 video and the
 * native AAC encoder for audio. Each checks the requested codec and limits, fills a codec context,
 * and returns it opened or as a MediaError. globalHeader sets AV_CODEC_FLAG_GLOBAL_HEADER so the
 * codec's setup data goes to extradata. Every option is set before avcodec_open2, which fixes the
 * configuration.
 */
#include "video/media/writer_encoders.h"

#include <cmath>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace qf::media {

Result<CodecContextPtr> openVideoEncoder(const VideoSettings& settings, bool globalHeader) {
    if (settings.codec != VideoCodec::h264) {
        return MediaError::make(MediaError::Kind::unsupported, "Unsupported video codec " + settings.codec);
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (codec == nullptr) {
        return MediaError::make(MediaError::Kind::unsupported, "The libx264 encoder is not available");
    }
    // Rounds and clears the low bit for the even size yuv420p needs, e.g. 1279.6 → 1280 and 721 →
    // 720.
    const long width = std::lround(settings.width) & ~1L;
    const long height = std::lround(settings.height) & ~1L;
    if (width < 2 || height < 2 || width > 16384 || height > 16384) {
        return MediaError::make(MediaError::Kind::invalidArgument, "Invalid video frame size");
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    context->width = static_cast<int>(width);
    context->height = static_cast<int>(height);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    const VideoCompressionProperties& props = settings.compressionProperties;
    // Defaults to 1/30; a numeric, positive expected duration that fits an int becomes the time
    // base, e.g. 1001/30000, giving a frame rate of 30000/1001.
    AVRational frameDuration{1, 30};
    if (props.expectedSourceFrameDuration && props.expectedSourceFrameDuration->isNumeric() &&
        props.expectedSourceFrameDuration->value > 0 &&
        props.expectedSourceFrameDuration->value <= INT32_MAX) {
        frameDuration = AVRational{static_cast<int>(props.expectedSourceFrameDuration->value),
                                   props.expectedSourceFrameDuration->timescale};
    }
    context->time_base = frameDuration;
    context->framerate = av_inv_q(frameDuration);
    context->bit_rate = props.averageBitRate;
    context->gop_size = props.maxKeyFrameInterval;
    // Each group of pictures is closed, so no frame refers across a keyframe.
    context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
    if (globalHeader) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    context->sample_aspect_ratio =
        AVRational{settings.pixelAspectRatio.horizontalSpacing, settings.pixelAspectRatio.verticalSpacing};
    context->color_range = AVCOL_RANGE_MPEG;
    // Zero lets libavcodec choose the thread count.
    context->thread_count = 0;
    // Main 3.1 pins level 31; High leaves the level to the encoder; any other profile is rejected
    // before opening.
    if (props.profileLevel == ProfileLevel::h264Main31) {
        av_opt_set(context->priv_data, "profile", "main", 0);
        context->level = 31;
    } else if (props.profileLevel == ProfileLevel::h264HighAutoLevel) {
        av_opt_set(context->priv_data, "profile", "high", 0);
    } else {
        return MediaError::make(MediaError::Kind::unsupported, "Unsupported profile " + props.profileLevel);
    }
    // The lookahead holds its pictures (about 3 MB each at 1280 × 720): it
    // plans the rate over 20 pictures instead of the medium preset's 40, as
    // the faster presets do (the same average bit rate; on the benchmark's
    // clip PSNR 43.37 dB either way, and no slower).
    av_opt_set(context->priv_data, "x264-params", "rc-lookahead=20", 0);
    const int rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::unsupported, rc, "Cannot open the H.264 encoder");
    }
    return context;
}

Result<CodecContextPtr> openAudioEncoder(const AudioSettings& settings, bool globalHeader) {
    if (settings.formatID != 0x61616320) {
        return MediaError::make(MediaError::Kind::unsupported, "Unsupported audio format");
    }
    const AVCodec* codec = avcodec_find_encoder_by_name("aac");
    if (codec == nullptr) {
        return MediaError::make(MediaError::Kind::unsupported, "The AAC encoder is not available");
    }
    // Accepts 1 to 8 channels and sample rates from 8000 to 96000.
    if (settings.numberOfChannels < 1 || settings.numberOfChannels > 8 || settings.sampleRate < 8000 ||
        settings.sampleRate > 96000) {
        return MediaError::make(MediaError::Kind::invalidArgument, "Invalid audio settings");
    }
    CodecContextPtr context(avcodec_alloc_context3(codec));
    // Planar float, the sample format the native AAC encoder takes.
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = static_cast<int>(settings.sampleRate);
    // The default layout for that channel count, e.g. stereo for two.
    av_channel_layout_default(&context->ch_layout, static_cast<int>(settings.numberOfChannels));
    context->bit_rate = settings.encoderBitRate;
    context->profile = FF_PROFILE_AAC_LOW;
    // One tick per sample, e.g. 1/44100 at 44100 Hz.
    context->time_base = AVRational{1, context->sample_rate};
    if (globalHeader) {
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    const int rc = avcodec_open2(context.get(), codec, nullptr);
    if (rc < 0) {
        return MediaError::fromAv(MediaError::Kind::unsupported, rc, "Cannot open the AAC encoder");
    }
    return context;
}

}  // namespace qf::media
