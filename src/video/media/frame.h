#pragma once

// The owning handle of a decoded picture or block of audio samples. Public
// headers carry frames without seeing libav's headers.

#include <memory>

struct AVFrame;

namespace qf::media {

struct FrameDeleter {
    void operator()(AVFrame* frame) const noexcept;
};
using FramePtr = std::unique_ptr<AVFrame, FrameDeleter>;

// A new empty frame; never null (allocation failure ends the process, as
// every other allocation does).
FramePtr makeFrame();

}  // namespace qf::media
