#include "platform/core/net/curl_engine.h"

#include <stdexcept>

#include "platform/core/net/url_session_internals.h"
#include "platform/core/net/url_transfer.h"

namespace qf::net {
namespace {

// Idle connections kept for reuse.
constexpr long kMaxCachedConnections = 32;
// The longest the engine sleeps when no socket and no timer wakes it.
constexpr int kPollMilliseconds = 1000;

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
    thread_ = std::thread([this] { run(); });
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
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        commands_.push_back(std::move(command));
    }
    curl_multi_wakeup(multi_.get());
}

void CurlEngine::add(std::shared_ptr<URLTransfer> transfer) {
    post([this, transfer = std::move(transfer)] { start(transfer); });
}

void CurlEngine::remove(std::shared_ptr<URLTransfer> transfer) {
    post([this, transfer = std::move(transfer)] {
        if (CURL* handle = transfer->handle(); handle != nullptr && transfers_.count(handle) != 0) {
            detach(handle, false, CURLE_OK);
        }
    });
}

void CurlEngine::start(const std::shared_ptr<URLTransfer>& transfer) {
    if (transfer->isFinished()) {
        return;  // cancelled before it reached the engine
    }
    if (auto error = transfer->prepare()) {
        transfer->fail(std::move(*error));
        return;
    }
    transfers_.emplace(transfer->handle(), transfer);
    if (curl_multi_add_handle(multi_.get(), transfer->handle()) != CURLM_OK) {
        transfers_.erase(transfer->handle());
        transfer->fail(URLError::make(URLError::unknown, transfer->url(),
                                      "the transfer could not be started"));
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
}

void CurlEngine::run() {
    for (;;) {
        std::vector<std::function<void()>> commands;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                return;
            }
            commands.swap(commands_);
        }
        for (auto& command : commands) {
            command();
        }
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                CURL* handle = message->easy_handle;
                const CURLcode result = message->data.result;
                detach(handle, true, result);  // message is invalid from here on
            }
        }
        curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
}

}  // namespace qf::net
