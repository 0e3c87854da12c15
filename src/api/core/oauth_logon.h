#pragma once

// One web logon under way (Chirp::authorize): a token request in flight, or
// the wait for the browser to hand back the callback URL. cancel() ends it:
// the request in flight stops, the callback is no longer awaited, and neither
// of the logon's handlers runs afterwards. A logon that has finished ignores
// cancel(). Main thread (the callback may be posted on another thread; it then
// only reads whether the logon was cancelled).

#include <atomic>
#include <functional>
#include <memory>

#include "api/core/http_request.h"

namespace qf {

class OAuthLogon : public std::enable_shared_from_this<OAuthLogon> {
public:
    OAuthLogon() = default;
    OAuthLogon(const OAuthLogon&) = delete;
    OAuthLogon& operator=(const OAuthLogon&) = delete;

    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    friend class Chirp;

    // The request of the current step; what ends the wait for the callback.
    void setRequest(std::shared_ptr<HTTPRequest> request) { request_ = std::move(request); }
    void setWaitEnder(std::function<void()> endWait) { endWait_ = std::move(endWait); }
    // handler, made to do nothing once the logon is cancelled; it ends the
    // current step (its request is released) before it runs.
    template <class... Args>
    std::function<void(Args...)> guarded(std::function<void(Args...)> handler);

    std::atomic<bool> cancelled_{false};
    std::shared_ptr<HTTPRequest> request_;
    std::function<void()> endWait_;
};

}  // namespace qf
