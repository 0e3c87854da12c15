// The renderer's scaler on a machine with one processor: it must give back
// everything it takes. (libswscale 5.1 set up for "as many threads as there
// are processors" builds a threaded scaler even for one, falls back to one
// thread and loses two frames each time.) LeakSanitizer sees a loss; the
// sanitizer builds ask it here, other builds check the picture alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <sched.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/core/sanitizers.h"
#include "video/media/video_renderer.h"

#if defined(QF_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

namespace qf::media {
namespace {

// Keeps the calling thread on one of its processors while it lives.
class OneProcessor {
public:
    OneProcessor() {
        saved_valid_ = ::sched_getaffinity(0, sizeof saved_, &saved_) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        pinned_ = saved_valid_ && ::sched_setaffinity(0, sizeof one, &one) == 0;
    }
    ~OneProcessor() {
        if (pinned_) ::sched_setaffinity(0, sizeof saved_, &saved_);
    }
    OneProcessor(const OneProcessor&) = delete;
    OneProcessor& operator=(const OneProcessor&) = delete;

    bool pinned() const { return pinned_; }

private:
    cpu_set_t saved_{};
    bool saved_valid_ = false;
    bool pinned_ = false;
};

TEST(VideoRenderer, OnOneProcessorTheScalerGivesBackWhatItTakes) {
    FramePtr source = makeFrame();
    source->format = AV_PIX_FMT_YUV420P;
    source->width = 64;
    source->height = 48;
    ASSERT_EQ(av_frame_get_buffer(source.get(), 0), 0);
    ASSERT_EQ(av_frame_make_writable(source.get()), 0);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane == 0 ? source->height : source->height / 2;
        for (int y = 0; y < rows; ++y) {
            std::fill_n(source->data[plane] + static_cast<std::ptrdiff_t>(y) * source->linesize[plane],
                        source->linesize[plane], static_cast<std::uint8_t>(plane == 0 ? 200 : 128));
        }
    }
    {
        const OneProcessor one;
        ASSERT_TRUE(one.pinned());
        VideoRenderer renderer(AffineTransform::identity(), Size{64, 48}, Size{64, 48}, 32, 24);
        const Result<FramePtr> rendered = renderer.render(*source);
        ASSERT_TRUE(rendered) << rendered.error().message;
        EXPECT_EQ(rendered.value()->width, 32);
        EXPECT_EQ(rendered.value()->height, 24);
        EXPECT_NEAR(rendered.value()->data[0][0], 200, 2);
    }
#if defined(QF_ADDRESS_SANITIZER)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
}  // namespace qf::media
