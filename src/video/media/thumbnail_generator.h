#pragma once

// Small pictures of a movie's first video track at chosen times, for the
// trimming strip. Each time shows the key frame at or before it: one seek
// and one decoded picture a time, and times that fall in one group of
// pictures share its key frame's picture. The pictures are scaled to the
// asked height at the display's aspect (pixel aspect applied), turned
// upright, and given as opaque RGBA.
//
// Threads: the work runs on one or two threads of the generator's own at a
// low priority, each with its own reader and a decoder without threads of
// its own, so that it takes no processor the interface or the player wants.
// Pictures and then the end reach the delivery queue (serial, or the main
// queue), in the order the workers finish them. cancel() made there (on the
// main thread for the main queue) ends the work: nothing is delivered after
// it returns. The caller never waits for a decode: the threads are joined on
// a background queue.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "video/media/media_error.h"
#include "video/media/media_time.h"

namespace qf {
class DispatchQueue;
}

namespace qf::media {

struct Thumbnail {
    std::size_t index = 0;  // of the time asked for
    MediaTime time;         // when the picture starts to show (asset time)
    int width = 0;
    int height = 0;
    // width × height pixels of R, G, B and A (255), rows without padding;
    // shared by the times that show one key frame.
    std::shared_ptr<const std::vector<std::uint8_t>> rgba;
};

class ThumbnailGenerator {
public:
    using Delivery = std::function<void(const Thumbnail& thumbnail)>;
    // With the first failure met: none when every time got its picture.
    using Completion = std::function<void(const std::optional<MediaError>& failure)>;

    // Starts at once: the pictures for times (asset times, best in rising
    // order) at height pixels (at least 2). A movie that cannot be read, or
    // one without video, ends with its failure and no picture; a time whose
    // key frame cannot be decoded is left out.
    static std::unique_ptr<ThumbnailGenerator> start(std::filesystem::path url, std::vector<MediaTime> times,
                                                     int height, std::shared_ptr<DispatchQueue> queue,
                                                     Delivery delivery, Completion completion);

    // Cancels (on the delivery queue, as cancel()).
    ~ThumbnailGenerator();
    ThumbnailGenerator(const ThumbnailGenerator&) = delete;
    ThumbnailGenerator& operator=(const ThumbnailGenerator&) = delete;

    // Ends the work; on the delivery queue. The completion is not called.
    void cancel();

private:
    struct Job;
    ThumbnailGenerator() = default;

    std::shared_ptr<Job> job_;
    std::vector<std::jthread> threads_;  // joined when destroyed
};

}  // namespace qf::media
