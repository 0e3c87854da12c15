#include "video/media/thumbnail_generator.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

extern "C" {
#include <libavutil/cpu.h>
}

#include "platform/core/dispatch.h"
#include "video/media/key_frame_reader.h"

namespace qf::media {
namespace {

constexpr unsigned kMostWorkers = 2;

// The workers run below the interface and the player, as background work.
void becomeWorker() {
    lowerThreadPriority();
    ::pthread_setname_np(::pthread_self(), "qf-thumbnails");
}

}  // namespace

struct ThumbnailGenerator::Job {
    std::filesystem::path url;
    std::vector<MediaTime> times;
    int height = 0;
    std::shared_ptr<DispatchQueue> queue;
    // Used and cleared on the delivery queue only.
    Delivery delivery;
    Completion completion;

    std::atomic<bool> cancelled{false};
    std::atomic<std::size_t> next{0};  // the next time a worker takes

    std::mutex mutex;  // guards what follows
    // The key frames met so far, by their stamp: the picture once it is
    // made, and meanwhile the other times that show it.
    struct KeyFrame {
        std::optional<Thumbnail> picture;
        std::vector<std::size_t> waiting;
    };
    std::map<std::int64_t, KeyFrame> keyFrames;
    std::optional<MediaError> failure;
    unsigned working = 0;

    // On a worker thread.
    void work(const std::shared_ptr<Job>& self);
    void produce(const std::shared_ptr<Job>& self, KeyFrameReader& reader, std::size_t index);
    void fail(MediaError error);
    void deliver(const std::shared_ptr<Job>& self, Thumbnail thumbnail);
};

std::unique_ptr<ThumbnailGenerator> ThumbnailGenerator::start(std::filesystem::path url,
                                                              std::vector<MediaTime> times, int height,
                                                              std::shared_ptr<DispatchQueue> queue,
                                                              Delivery delivery, Completion completion) {
    std::unique_ptr<ThumbnailGenerator> generator(new ThumbnailGenerator());
    auto job = std::make_shared<Job>();
    job->url = std::move(url);
    job->times = std::move(times);
    job->height = height;
    job->queue = std::move(queue);
    job->delivery = std::move(delivery);
    job->completion = std::move(completion);
    // The processors this process may run on: FFmpeg's count heeds the
    // affinity mask (a container's or a launcher's limit), where the
    // standard library counts the machine's.
    const unsigned cores = static_cast<unsigned>(std::max(1, av_cpu_count()));
    const auto wanted = std::max<std::size_t>(1, std::min<std::size_t>(job->times.size(), kMostWorkers));
    // Counted down by the workers as they end, the first perhaps before the
    // last has started.
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(wanted, std::max(1u, cores / 4)));
    job->working = workers;
    for (unsigned i = 0; i < workers; ++i) {
        generator->threads_.emplace_back([job] { job->work(job); });
    }
    generator->job_ = std::move(job);
    return generator;
}

ThumbnailGenerator::~ThumbnailGenerator() {
    cancel();
    if (threads_.empty()) return;
    // A worker ends after the picture it is making; the join waits for that
    // on a background queue instead of here (or where the task is dropped).
    auto threads = std::make_shared<std::vector<std::jthread>>(std::move(threads_));
    DispatchQueue::global(QoS::background)->async([threads] { threads->clear(); });
}

void ThumbnailGenerator::cancel() {
    if (!job_) return;
    job_->cancelled = true;
    job_->delivery = nullptr;
    job_->completion = nullptr;
}

void ThumbnailGenerator::Job::work(const std::shared_ptr<Job>& self) {
    becomeWorker();
    Result<std::unique_ptr<KeyFrameReader>> reader = KeyFrameReader::open(url, height);
    if (!reader) {
        fail(reader.error());
    } else {
        for (std::size_t index = next++; index < times.size() && !cancelled; index = next++) {
            produce(self, *reader.value(), index);
        }
    }
    std::lock_guard lock(mutex);
    if (--working > 0) return;
    // The last worker: every delivery is queued before the end.
    queue->async([self, failure = failure] {
        // Delivery queue.
        if (self->cancelled || !self->completion) return;
        const Completion completion = std::move(self->completion);
        self->delivery = nullptr;
        completion(failure);
    });
}

void ThumbnailGenerator::Job::produce(const std::shared_ptr<Job>& self, KeyFrameReader& reader,
                                      std::size_t index) {
    Result<PacketPtr> key = reader.keyFrameAtOrBefore(times[index]);
    if (!key) {
        fail(key.error());
        return;
    }
    const std::int64_t stamp = KeyFrameReader::stamp(*key.value());
    std::optional<Thumbnail> shared;
    {
        // One picture for each key frame: a time whose key frame another
        // worker is making waits for it.
        std::lock_guard lock(mutex);
        const auto [found, isNew] = keyFrames.try_emplace(stamp);
        if (!isNew && !found->second.picture) {
            found->second.waiting.push_back(index);
            return;
        }
        shared = found->second.picture;
    }
    if (shared) {
        shared->index = index;
        deliver(self, std::move(*shared));
        return;
    }
    Result<std::vector<std::uint8_t>> pixels = reader.picture(*key.value());
    std::vector<std::size_t> waiting;
    Thumbnail thumbnail;
    {
        std::lock_guard lock(mutex);
        const auto found = keyFrames.find(stamp);
        waiting = std::move(found->second.waiting);
        if (!pixels) {
            keyFrames.erase(found);
            if (!failure) failure = pixels.error();
            return;
        }
        thumbnail.index = index;
        thumbnail.time = reader.timeOf(*key.value());
        thumbnail.width = reader.width();
        thumbnail.height = reader.height();
        thumbnail.rgba = std::make_shared<const std::vector<std::uint8_t>>(std::move(pixels.value()));
        found->second.picture = thumbnail;
    }
    deliver(self, thumbnail);
    for (std::size_t other : waiting) {
        thumbnail.index = other;
        deliver(self, thumbnail);
    }
}

void ThumbnailGenerator::Job::fail(MediaError error) {
    std::lock_guard lock(mutex);
    if (!failure) failure = std::move(error);
}

void ThumbnailGenerator::Job::deliver(const std::shared_ptr<Job>& self, Thumbnail thumbnail) {
    queue->async([self, thumbnail = std::move(thumbnail)] {
        // Delivery queue.
        if (!self->cancelled && self->delivery) self->delivery(thumbnail);
    });
}

}  // namespace qf::media
