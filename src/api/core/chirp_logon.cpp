// The OAuth 1.0a web logon: request token, the user's browser, the callback
// notification, access token. Everything runs on the main queue.

#include <spawn.h>
#include <sys/wait.h>

#include <mutex>
#include <thread>

#include "api/core/chirp.h"
#include "api/core/utf8.h"
#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"

extern char** environ;

namespace qf {

namespace {

const char* const badOAuthMessage = "Bad OAuth response received from server";

ChirpError badOAuthResponse() {
    return ChirpError(badOAuthMessage, ChirpError::ErrorKind::badOAuthResponse());
}

// Runs xdg-open on the URL without waiting for it.
void openWithDesktop(const std::string& url) {
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return;
    std::thread([pid] {
        int status = 0;
        ::waitpid(pid, &status, 0);
    }).detach();
}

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
    setCallbackObserver(std::nullopt);
}

void OAuthLogon::setCallbackObserver(std::optional<ObserverToken> observer) {
    if (callbackObserver_) NotificationCenter::defaultCenter().removeObserver(*callbackObserver_);
    callbackObserver_ = observer;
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
    postOAuthRequestToken(
        callbackURL,
        [self, logon, success, failure](const Credential::OAuthAccessToken& requestToken,
                                        const HTTPURLResponse&) {
            self->awaitOAuthCallback(requestToken, success, failure, logon);
        },
        failure, logon);
    return logon;
}

void Chirp::postOAuthRequestToken(const std::string& callbackURL, TokenSuccessHandler success,
                                  FailureHandler failure, std::shared_ptr<OAuthLogon> logon) {
    if (!logon) logon = std::make_shared<OAuthLogon>();
    if (logon->isCancelled()) return;
    auto guardedFailure = logon->guarded(std::move(failure));
    logon->setRequest(client_->post(
        "oauth/request_token", TwitterURL::oauth, Parameters{{"oauth_callback", callbackURL}},
        nullptr, nullptr,
        logon->guarded(SuccessHandler(
            [success, guardedFailure](const std::string& body, const HTTPURLResponse& response) {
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

void Chirp::awaitOAuthCallback(const Credential::OAuthAccessToken& requestToken,
                               TokenSuccessHandler success, FailureHandler failure,
                               std::shared_ptr<OAuthLogon> logon) {
    if (!logon) logon = std::make_shared<OAuthLogon>();
    if (logon->isCancelled()) return;
    auto self = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    // The token is stored before any callback can be posted: observers run on
    // the posting thread, which is the main thread in the application.
    logon->setCallbackObserver(center.addObserverForName(
        std::string(CallbackNotification::notificationName),
        [self, logon, requestToken, success, failure](const Notification& notification) {
            // The posting thread (the main thread in the application).
            if (logon->isCancelled() || !logon->callbackObserver_) return;
            auto entry = notification.userInfo.find(std::string(CallbackNotification::optionsURLKey));
            if (entry == notification.userInfo.end()) return;
            const std::string* url = std::any_cast<std::string>(&entry->second);
            if (url == nullptr) return;
            auto query = parametersFromQueryString(queryOf(*url));
            // Only the callback of this logon's request token counts: any
            // other page may open the scheme too.
            auto callbackToken = query.find("oauth_token");
            if (callbackToken == query.end() || callbackToken->second != requestToken.key) return;

            logon->setCallbackObserver(std::nullopt);
            Credential::OAuthAccessToken token = requestToken;
            auto verifier = query.find("oauth_verifier");
            token.verifier = verifier == query.end() ? std::nullopt
                                                     : std::optional<std::string>(verifier->second);
            auto proceed = [self, logon, token, success, failure] {
                // Main queue; a cancel may have come in meanwhile.
                self->postOAuthAccessToken(token, success, failure, logon);
            };
            if (isMainThread()) {
                proceed();
            } else {
                DispatchQueue::main()->async(proceed);
            }
        }));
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
    auto self = shared_from_this();
    auto guardedFailure = logon->guarded(std::move(failure));
    logon->setRequest(client_->post(
        "oauth/access_token", TwitterURL::oauth,
        Parameters{{"oauth_token", requestToken.key}, {"oauth_verifier", *requestToken.verifier}},
        nullptr, nullptr,
        logon->guarded(SuccessHandler(
            [self, success, guardedFailure](const std::string& body, const HTTPURLResponse& response) {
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
