#include "platform/core/net/curl_engine.h"

#include <chrono>
#include <stdexcept>

#include <pthread.h>
#include <sched.h>

#include "platform/core/net/url_session_internals.h"
#include "platform/core/net/url_transfer.h"

namespace qf::net {
namespace {

// Idle connections kept for reuse.
constexpr long kMaxCachedConnections = 32;
// The longest the engine sleeps when no socket and no timer wakes it.
constexpr int kPollMilliseconds = 1000;
// Reset easy handles kept for the next transfers.
constexpr std::size_t kIdleHandles = 8;
// How long the engine stays awake after a round that completed a transfer.
constexpr auto kWatchAfterCompletion = std::chrono::microseconds(200);

}  // namespace

CurlEngine& CurlEngine::shared() {
    static CurlEngine engine;
    return engine;
}

CurlEngine::CurlEngine() {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw std::runtime_error("libcurl could not be initialised");
    }
    multi_.reset(curl_multi_init());
    if (!multi_) {
        throw std::runtime_error("libcurl multi handle could not be created");
    }
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, kMaxCachedConnections);
    curl_multi_setopt(multi_.get(), CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "qf-url-engine");
        run();
    });
}

CurlEngine::~CurlEngine() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    curl_multi_wakeup(multi_.get());
    thread_.join();
    // Transfers still running at exit end here without a delegate call.
    for (auto& [handle, transfer] : transfers_) {
        curl_multi_remove_handle(multi_.get(), handle);
        transfer->abandon();
    }
    transfers_.clear();
    commands_.clear();
}

void CurlEngine::post(std::function<void()> command) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        // Commands already waiting have woken the engine, or will.
        wake = commands_.empty();
        commands_.push_back(std::move(command));
        hasCommands_.store(true, std::memory_order_release);
    }
    if (wake) {
        curl_multi_wakeup(multi_.get());
    }
}

void CurlEngine::add(std::shared_ptr<URLTransfer> transfer) {
    post([this, transfer = std::move(transfer)] { start(transfer); });
}

void CurlEngine::remove(std::shared_ptr<URLTransfer> transfer) {
    post([this, transfer = std::move(transfer)] {
        if (CURL* handle = transfer->handle(); handle != nullptr && transfers_.contains(handle)) {
            detach(handle, false, CURLE_OK);
        }
    });
}

void CurlEngine::wake() {
    post([] {});  // the round resumes what has caught up
}

void CurlEngine::start(const std::shared_ptr<URLTransfer>& transfer) {
    if (transfer->isFinished()) {
        return;  // cancelled before it reached the engine
    }
    CurlEasyPtr reusable;
    if (!idleHandles_.empty()) {
        reusable = std::move(idleHandles_.back());
        idleHandles_.pop_back();
    }
    if (auto error = transfer->prepare(std::move(reusable))) {
        transfer->fail(std::move(*error));
        return;
    }
    transfers_.emplace(transfer->handle(), transfer);
    if (curl_multi_add_handle(multi_.get(), transfer->handle()) != CURLM_OK) {
        transfers_.erase(transfer->handle());
        transfer->fail(
            URLError::make(URLError::unknown, transfer->url(), "the transfer could not be started"));
        return;
    }
    transfer->armWatchdog();
}

void CurlEngine::detach(CURL* handle, bool completed, CURLcode result) {
    const auto found = transfers_.find(handle);
    if (found == transfers_.end()) {
        return;
    }
    std::shared_ptr<URLTransfer> transfer = std::move(found->second);
    transfers_.erase(found);
    curl_multi_remove_handle(multi_.get(), handle);
    if (completed) {
        transfer->complete(result);
    }
    transfer->abandon();
    released_.push_back(std::move(transfer));
}

void CurlEngine::recycleReleased() {
    for (auto& transfer : released_) {
        if (CurlEasyPtr handle = transfer->takeHandle(); handle && idleHandles_.size() < kIdleHandles) {
            curl_easy_reset(handle.get());
            idleHandles_.push_back(std::move(handle));
        }
    }
    released_.clear();
}

bool CurlEngine::watchBriefly() {
    // A delegate that hears of a completion often starts its next request at
    // once. Looking out for it (and for the sockets) a short while costs less
    // than falling asleep and being woken again for every request of a chain.
    const auto until = std::chrono::steady_clock::now() + kWatchAfterCompletion;
    do {
        int ready = 0;
        curl_multi_poll(multi_.get(), nullptr, 0, 0, &ready);
        if (ready > 0 || hasCommands_.load(std::memory_order_acquire)) {
            return true;
        }
        // A thread woken onto this processor (the delegate queue's, often) runs first.
        sched_yield();
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void CurlEngine::run() {
    // Delegate calls queued during a round go out together at its end.
    OrderedDelivery::holdOnThisThread();
    for (;;) {
        std::vector<std::function<void()>> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
            commands.swap(commands_);
            hasCommands_.store(false, std::memory_order_relaxed);
        }
        for (auto& command : commands) {
            command();
        }
        // Looked at every round, so a transfer never stays stopped after
        // its delegate caught up, whatever woke the engine (at the latest
        // its poll's time-out).
        for (const auto& [handle, transfer] : transfers_) {
            transfer->resumeIfCaughtUp();
        }
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        int queued = 0;
        bool completed = false;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                CURL* handle = message->easy_handle;
                const CURLcode result = message->data.result;
                detach(handle, true, result);  // message is invalid from here on
                completed = true;
            }
        }
        OrderedDelivery::releaseHeld();
        recycleReleased();  // off the delegates' path
        if (completed && watchBriefly()) {
            continue;
        }
        curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
    OrderedDelivery::releaseHeld();
    recycleReleased();
}

}  // namespace qf::net
