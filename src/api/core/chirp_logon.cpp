// The OAuth 1.0a web logon: request token, the user's browser, the callback
// notification, access token. Everything runs on the main queue.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "api/core/chirp.h"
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

void Chirp::authorize(const std::string& callbackURL, TokenSuccessHandler success,
                      FailureHandler failure) {
    auto self = shared_from_this();
    TokenSuccessHandler await = [self, success = std::move(success), failure](
                                    const Credential::OAuthAccessToken& requestToken, const HTTPURLResponse&) {
        self->awaitOAuthCallback(requestToken, success, failure);
    };
    postOAuthRequestToken(callbackURL, std::move(await), std::move(failure));
}

void Chirp::postOAuthRequestToken(const std::string& callbackURL, TokenSuccessHandler success,
                                  FailureHandler failure) {
    SuccessHandler done = [success = std::move(success), failure](const std::string& body,
                                                                  const HTTPURLResponse& response) {
        // Main queue.
        auto token = tokenFromBody(body);
        if (!token) {
            if (failure) failure(badOAuthResponse());
            return;
        }
        if (success) success(*token, response);
    };
    client_->post("oauth/request_token", TwitterURL::oauth, Parameters{{"oauth_callback", callbackURL}}, nullptr,
                  nullptr, std::move(done), std::move(failure));
}

void Chirp::awaitOAuthCallback(const Credential::OAuthAccessToken& requestToken,
                               TokenSuccessHandler success, FailureHandler failure) {
    struct Pending {
        Credential::OAuthAccessToken token;
        ObserverToken observer;
        bool done = false;
    };
    auto pending = std::make_shared<Pending>(Pending{requestToken, {}, false});
    auto self = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    pending->observer = center.addObserverForName(
        std::string(CallbackNotification::notificationName),
        [self, pending, success = std::move(success), failure = std::move(failure)](const Notification& notification) {
            // The posting thread (the main thread in the application).
            if (pending->done) return;
            auto entry = notification.userInfo.find(std::string(CallbackNotification::optionsURLKey));
            if (entry == notification.userInfo.end()) return;
            const auto* url = std::any_cast<std::string>(&entry->second);
            if (url == nullptr) return;
            auto query = parametersFromQueryString(queryOf(*url));
            // Only the callback of this logon's request token counts: any
            // other page may open the scheme too.
            auto callbackToken = query.find("oauth_token");
            if (callbackToken == query.end() || callbackToken->second != pending->token.key) return;

            pending->done = true;
            NotificationCenter::defaultCenter().removeObserver(pending->observer);
            Credential::OAuthAccessToken token = pending->token;
            auto verifier = query.find("oauth_verifier");
            token.verifier = verifier == query.end() ? std::nullopt
                                                     : std::optional<std::string>(verifier->second);
            auto proceed = [self, token, success, failure] {
                self->postOAuthAccessToken(token, success, failure);  // main queue
            };
            if (isMainThread()) {
                proceed();
            } else {
                DispatchQueue::main()->async(proceed);
            }
        });
    if (auto opener = currentOpener()) {
        opener(baseURL(TwitterURL::oauth) + "oauth/authorize?oauth_token=" + requestToken.key);
    }
}

void Chirp::postOAuthAccessToken(const Credential::OAuthAccessToken& requestToken,
                                 TokenSuccessHandler success, FailureHandler failure) {
    if (!requestToken.verifier) {
        if (failure) failure(badOAuthResponse());
        return;
    }
    auto self = shared_from_this();
    SuccessHandler done = [self, success = std::move(success), failure](const std::string& body,
                                                                        const HTTPURLResponse& response) {
        // Main queue.
        auto token = tokenFromBody(body);
        if (!token) {
            if (failure) failure(badOAuthResponse());
            return;
        }
        self->client_->setCredential(std::make_shared<Credential>(*token));
        if (success) success(*token, response);
    };
    client_->post("oauth/access_token", TwitterURL::oauth,
                  Parameters{{"oauth_token", requestToken.key}, {"oauth_verifier", *requestToken.verifier}},
                  nullptr, nullptr, std::move(done), std::move(failure));
}

}  // namespace qf
