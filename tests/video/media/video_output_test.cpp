// The reader's video output at the end of the process: a prefetch that the
// dispatch machinery drops unrun must not leave anyone waiting for it.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/core/dispatch.h"
#include "video/media/asset.h"
#include "video/media/asset_reader.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::AssetReader;

// An export's sample pull runs on the pool while the shutdown drops the
// prefetch it asked for: every worker is busy, the background ones (where
// the reader's queue runs) too, so the prefetch waits in the pool. The pull ends (reading stops as
// cancelled), the reader goes away, and the shutdown finds nothing still running.
TEST(VideoOutputShutdown, APrefetchDroppedUnrunEndsTheReadingAndTheWait) {
    const auto& file = test::movie(test::Movie::pal);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::mutex mutex;
            static std::condition_variable changed;
            static std::size_t started = 0;
            static bool pulled = false;
            static bool gotSample = true;
            static AssetReader::Status status = AssetReader::Status::unknown;

            auto asset = media::Asset::make(file);
            auto reader = AssetReader::make(asset).value();
            auto output = media::AssetReaderVideoCompositionOutput::make(
                asset->tracksWithMediaType(media::MediaType::video), 64, 48);
            reader->addOutput(output);
            if (!reader->startReading()) std::_Exit(2);

            DispatchQueue::global()->async(
                [reader = std::move(reader), output = std::move(output)]() mutable {
                    {
                        // Pulls once no worker is left for the prefetch.
                        std::unique_lock lock(mutex);
                        ++started;
                        changed.notify_all();
                        changed.wait(lock, [] { return started == 2 * maximumWorkerThreads; });
                    }
                    const bool sample = output->copyNextSampleBuffer().has_value();
                    const AssetReader::Status after = reader->status();
                    reader.reset();  // the reader's end stops its outputs' work
                    const std::lock_guard lock(mutex);
                    gotSample = sample;
                    status = after;
                    pulled = true;
                    changed.notify_all();
                });
            // The other workers, and every background one, wait for the pull.
            auto waitForThePull = [] {
                std::unique_lock lock(mutex);
                ++started;
                changed.notify_all();
                changed.wait(lock, [] { return pulled; });
            };
            for (std::size_t i = 1; i < maximumWorkerThreads; ++i)
                DispatchQueue::global()->async(waitForThePull);
            for (std::size_t i = 0; i < maximumWorkerThreads; ++i) {
                DispatchQueue::global(QoS::background)->async(waitForThePull);
            }
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [] { return started == 2 * maximumWorkerThreads; });
            }
            testing::internal::CaptureStderr();
            shutdownDispatch();
            const std::string printed = testing::internal::GetCapturedStderr();
            const std::lock_guard lock(mutex);
            std::_Exit(
                pulled && !gotSample && status == AssetReader::Status::cancelled && printed.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace qf
