#pragma once

// What the writer and its inputs share inside the media layer.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "platform/core/dispatch.h"
#include "video/media/asset_writer.h"
#include "video/media/av_types.h"

namespace qf::media {

// Inputs stay within this much of each other, so the muxer's interleaving
// queue stays short.
constexpr double kInterleaveSeconds = 0.5;
// Samples one call of a data-request block may append before the input
// reports itself not ready and the block goes back to its queue, so that
// other work on the queue (a cancellation) is not held up.
constexpr int kBudget = 8;

struct AssetWriterInput::State {
    std::optional<VideoSettings> video;
    std::optional<AudioSettings> audio;
    std::weak_ptr<AssetWriter> writer;
    CodecContextPtr encoder;
    AVStream* stream = nullptr;
    AudioFifoPtr fifo;
    std::int64_t nextPts = AV_NOPTS_VALUE;
    std::int64_t lastVideoPts = AV_NOPTS_VALUE;
    // Video: the duration (encoder ticks) of each frame inside the encoder,
    // by presentation time; its packet carries it to the muxer.
    std::map<std::int64_t, std::int64_t> frameDurations;
    double lastTime = 0;  // end of the last sample, seconds after the session start
    bool finished = false;
    std::shared_ptr<DispatchQueue> queue;
    std::function<void()> block;
    bool scheduled = false;
    bool calledAfterStop = false;
    int budget = kBudget;
};

struct AssetWriter::State {
    OutputFormatPtr output;
    Status status = Status::unknown;
    std::optional<MediaError> error;
    MediaTime sessionStart = MediaTime::zero();
};

}  // namespace qf::media
