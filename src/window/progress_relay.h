#pragma once

// Hands progress reported on any thread to the main queue. While one
// hand-over waits, a newer report only replaces the value it carries, so a
// reporter that is faster than the interface never floods the main queue;
// the handler always sees the latest value.

#include <functional>
#include <memory>
#include <mutex>

namespace qf {

class ProgressRelay : public std::enable_shared_from_this<ProgressRelay> {
public:
    // Runs on the main queue.
    using Handler = std::function<void(float progress)>;

    static std::shared_ptr<ProgressRelay> make(Handler handler);

    // Any thread.
    void report(float progress);

private:
    explicit ProgressRelay(Handler handler) : handler_(std::move(handler)) {}

    const Handler handler_;
    std::mutex mutex_;
    float latest_ = 0;
    bool handOverWaiting_ = false;
};

}  // namespace qf
