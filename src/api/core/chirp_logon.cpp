// The OAuth 1.0a web logon: request token, the user's browser, the callback
// notification, access token. Everything runs on the main queue.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "api/core/chirp.h"
#include "platform/core/child_process.h"
#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"
#include "platform/core/utf8.h"

namespace qf {

namespace {

const char* const badOAuthMessage = "Bad OAuth response received from server";

ChirpError badOAuthResponse() {
    return ChirpError(badOAuthMessage, ChirpError::ErrorKind::badOAuthResponse());
}

// Runs xdg-open on the URL without waiting for it.
void openWithDesktop(const std::string& url) { startProgram({"xdg-open", {url}}); }

std::mutex openerMutex;
Chirp::BrowserOpener& installedOpener() {
    static Chirp::BrowserOpener opener = openWithDesktop;
    return opener;
}

Chirp::BrowserOpener currentOpener() {
    std::lock_guard lock(openerMutex);
    return installedOpener();
}

// The token in a form-encoded response body; none when the body is not
// UTF-8 text or lacks the token or its secret.
std::optional<Credential::OAuthAccessToken> tokenFromBody(const std::string& body) {
    if (!isValidUTF8(body)) return std::nullopt;
    return Credential::OAuthAccessToken::fromQueryString(body);
}

// The query of a URL text: after the first "?", up to a "#".
std::string_view queryOf(std::string_view url) {
    auto question = url.find('?');
    if (question == std::string_view::npos) return {};
    std::string_view query = url.substr(question + 1);
    return query.substr(0, query.find('#'));
}

// The logon that waits for the browser's callback; at most one in the
// process. Its observer of the callback notification holds it (and with it
// the Chirp and the caller's closures); the slot only points at it.
struct PendingLogon {
    PendingLogon(std::shared_ptr<Chirp> chirp, Credential::OAuthAccessToken requestToken,
                 Chirp::TokenSuccessHandler success, FailureHandler failure,
                 std::shared_ptr<OAuthLogon> logon)
        : chirp(std::move(chirp)),
          requestToken(std::move(requestToken)),
          success(std::move(success)),
          failure(std::move(failure)),
          logon(std::move(logon)) {}

    std::shared_ptr<Chirp> chirp;
    Credential::OAuthAccessToken requestToken;
    Chirp::TokenSuccessHandler success;  // both do nothing once the logon is cancelled
    FailureHandler failure;
    std::shared_ptr<OAuthLogon> logon;
    ObserverToken observer;
    bool ended = false;  // guarded by pendingMutex
};

std::mutex pendingMutex;
std::weak_ptr<PendingLogon> pendingLogon;  // guarded by pendingMutex

// Ends the wait of a logon, once: its observer goes, and with it, once the
// caller lets go, everything the logon holds. False when it had ended.
bool endWait(const std::shared_ptr<PendingLogon>& logon) {
    {
        std::lock_guard lock(pendingMutex);
        if (logon->ended) return false;
        logon->ended = true;
        if (pendingLogon.lock() == logon) pendingLogon.reset();
    }
    NotificationCenter::defaultCenter().removeObserver(logon->observer);
    return true;
}

// Makes a transport sign as a token while it builds one request (the
// transport signs as it builds), and then as before.
class SigningAs {
public:
    SigningAs(ChirpClientProtocol& client, const Credential::OAuthAccessToken& token)
        : client_(client), previous_(client.credential()) {
        client_.setCredential(
            std::make_shared<Credential>(Credential::OAuthAccessToken(token.key, token.secret)));
    }
    ~SigningAs() { client_.setCredential(previous_); }
    SigningAs(const SigningAs&) = delete;
    SigningAs& operator=(const SigningAs&) = delete;

private:
    ChirpClientProtocol& client_;
    std::shared_ptr<Credential> previous_;
};

// Runs work on the main queue: at once when called there.
void onMainQueue(std::function<void()> work) {
    if (isMainThread()) {
        work();
    } else {
        DispatchQueue::main()->async(std::move(work));
    }
}

std::optional<std::string> valueOf(const StringMap& query, const char* name) {
    auto found = query.find(name);
    return found == query.end() ? std::nullopt : std::optional<std::string>(found->second);
}

}  // namespace

void Chirp::setBrowserOpener(BrowserOpener opener) {
    std::lock_guard lock(openerMutex);
    installedOpener() = opener ? std::move(opener) : BrowserOpener(openWithDesktop);
}

// ---- OAuthLogon --------------------------------------------------------------

void OAuthLogon::cancel() {
    // Main thread.
    if (cancelled_.exchange(true)) return;
    if (auto request = std::move(request_)) request->stop();  // its failure (-999) reaches nobody
    if (auto endWait = std::move(endWait_)) endWait();
}

template <class... Args>
std::function<void(Args...)> OAuthLogon::guarded(std::function<void(Args...)> handler) {
    return [self = shared_from_this(), handler = std::move(handler)](Args... args) {
        // Main queue. The step has ended: its request is no longer ours to stop.
        if (self->cancelled_) return;
        self->request_.reset();
        if (handler) handler(std::forward<Args>(args)...);
    };
}

// ---- the logon's steps ---------------------------------------------------------

std::shared_ptr<OAuthLogon> Chirp::authorize(const std::string& callbackURL, TokenSuccessHandler success,
                                             FailureHandler failure) {
    auto logon = std::make_shared<OAuthLogon>();
    auto self = shared_from_this();
    auto awaitCallback = [self, logon, success = std::move(success), failure](
                             const Credential::OAuthAccessToken& requestToken, const HTTPURLResponse&) {
        self->awaitOAuthCallback(requestToken, success, failure, logon);
    };
    postOAuthRequestToken(callbackURL, std::move(awaitCallback), std::move(failure), logon);
    return logon;
}

void Chirp::postOAuthRequestToken(const std::string& callbackURL, TokenSuccessHandler success,
                                  FailureHandler failure, std::shared_ptr<OAuthLogon> logon) {
    if (!logon) logon = std::make_shared<OAuthLogon>();
    if (logon->isCancelled()) return;
    auto guardedFailure = logon->guarded(std::move(failure));
    logon->setRequest(client_->post(
        "oauth/request_token", TwitterURL::oauth, Parameters{{"oauth_callback", callbackURL}}, nullptr,
        nullptr,
        logon->guarded(SuccessHandler([success = std::move(success), guardedFailure](
                                          const std::string& body, const HTTPURLResponse& response) {
            // Main queue.
            auto token = tokenFromBody(body);
            if (!token) {
                guardedFailure(badOAuthResponse());
                return;
            }
            if (success) success(*token, response);
        })),
        guardedFailure));
}

void Chirp::awaitOAuthCallback(const Credential::OAuthAccessToken& requestToken, TokenSuccessHandler success,
                               FailureHandler failure, std::shared_ptr<OAuthLogon> logon) {
    if (!logon) logon = std::make_shared<OAuthLogon>();
    if (logon->isCancelled()) return;
    auto pending =
        std::make_shared<PendingLogon>(shared_from_this(), requestToken, logon->guarded(std::move(success)),
                                       logon->guarded(std::move(failure)), logon);

    auto& center = NotificationCenter::defaultCenter();
    std::shared_ptr<PendingLogon> earlier;
    {
        // Registered under the lock, so that no other logon can end this one
        // before its observer is known.
        std::lock_guard lock(pendingMutex);
        earlier = pendingLogon.lock();
        pendingLogon = pending;
        pending->observer = center.addObserverForName(
            std::string(CallbackNotification::notificationName), [pending](const Notification& notification) {
                // The posting thread (the main thread in the application).
                auto entry = notification.userInfo.find(std::string(CallbackNotification::optionsURLKey));
                if (entry == notification.userInfo.end()) return;
                const auto* url = std::any_cast<std::string>(&entry->second);
                if (url == nullptr) return;
                auto query = parametersFromFormQuery(queryOf(*url));
                // Only the callback of this logon's request token counts: any
                // other page may open the scheme too. The user's refusal
                // names the token under "denied".
                const std::string& key = pending->requestToken.key;
                const bool refused = valueOf(query, "denied") == key;
                if (!refused && valueOf(query, "oauth_token") != key) return;
                if (!endWait(pending)) return;

                Credential::OAuthAccessToken token = pending->requestToken;
                // A refusal carries no verifier: the logon ends as a callback without one does.
                token.verifier = refused ? std::nullopt : valueOf(query, "oauth_verifier");
                onMainQueue([pending, token] {
                    // A cancel may have come in meanwhile: the step then does nothing.
                    pending->chirp->postOAuthAccessToken(token, pending->success, pending->failure,
                                                         pending->logon);
                });
            });
    }
    // Cancelling the logon ends its wait.
    logon->setWaitEnder([weak = std::weak_ptr<PendingLogon>(pending)] {
        if (auto waiting = weak.lock()) endWait(waiting);
    });
    // A new logon replaces one that still waits: that one ends as cancelled.
    if (earlier && endWait(earlier)) {
        DispatchQueue::main()->async([failure = earlier->failure] {
            if (failure) failure(URLError::make(URLError::cancelled));  // main queue
        });
    }
    if (auto opener = currentOpener()) {
        opener(baseURL(TwitterURL::oauth) + "oauth/authorize?oauth_token=" + requestToken.key);
    }
}

void Chirp::postOAuthAccessToken(const Credential::OAuthAccessToken& requestToken,
                                 TokenSuccessHandler success, FailureHandler failure,
                                 std::shared_ptr<OAuthLogon> logon) {
    if (!logon) logon = std::make_shared<OAuthLogon>();
    if (logon->isCancelled()) return;
    if (!requestToken.verifier) {
        if (failure) failure(badOAuthResponse());
        return;
    }
    // The request is signed with the request token's secret (RFC 5849 3.4.2).
    auto self = shared_from_this();
    auto guardedFailure = logon->guarded(std::move(failure));
    const SigningAs signing(*client_, requestToken);
    logon->setRequest(client_->post(
        "oauth/access_token", TwitterURL::oauth,
        Parameters{{"oauth_token", requestToken.key}, {"oauth_verifier", *requestToken.verifier}}, nullptr,
        nullptr,
        logon->guarded(SuccessHandler([self, success = std::move(success), guardedFailure](
                                          const std::string& body, const HTTPURLResponse& response) {
            // Main queue.
            auto token = tokenFromBody(body);
            if (!token) {
                guardedFailure(badOAuthResponse());
                return;
            }
            self->client_->setCredential(std::make_shared<Credential>(*token));
            if (success) success(*token, response);
        })),
        guardedFailure));
}

}  // namespace qf
