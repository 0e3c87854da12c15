#pragma once

// The one engine thread of the process: runs every transfer on libcurl's multi
// interface, woken by curl_multi_wakeup when work arrives (private to the URL
// session).

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/core/net/curl_handles.h"

namespace qf {
class URLTransfer;
}

namespace qf::net {

class CurlEngine {
public:
    // Started on first use; stopped at exit.
    static CurlEngine& shared();

    CurlEngine();
    ~CurlEngine();
    CurlEngine(const CurlEngine&) = delete;
    CurlEngine& operator=(const CurlEngine&) = delete;

    // Any thread: starts the transfer on the engine thread.
    void add(std::shared_ptr<URLTransfer> transfer);
    // Any thread: takes the transfer off the engine, if it is still there.
    void remove(std::shared_ptr<URLTransfer> transfer);
    // Any thread: runs a round soon, in which every transfer that stopped
    // reading for its delegate and whose delegate has caught up reads again.
    void wake();

private:
    void post(std::function<void()> command);
    void run();                                                  // engine thread
    void start(const std::shared_ptr<URLTransfer>& transfer);    // engine thread
    void detach(CURL* handle, bool completed, CURLcode result);  // engine thread
    bool watchBriefly();                                         // engine thread
    void recycleReleased();                                      // engine thread

    CurlMultiPtr multi_;
    std::mutex mutex_;
    std::vector<std::function<void()>> commands_;
    std::atomic<bool> hasCommands_{false};  // commands_ is not empty
    bool stopping_ = false;
    std::unordered_map<CURL*, std::shared_ptr<URLTransfer>> transfers_;  // engine thread only
    // Transfers taken off this round, released once its delegate calls are out.
    std::vector<std::shared_ptr<URLTransfer>> released_;  // engine thread only
    // Easy handles of finished transfers, reset for the next ones.
    std::vector<CurlEasyPtr> idleHandles_;  // engine thread only
    std::thread thread_;
};

}  // namespace qf::net
