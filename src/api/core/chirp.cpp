#include "api/core/chirp.h"

#include <utility>

#include "api/core/accounts_client.h"
#include "api/core/app_only_client.h"
#include "api/core/oauth_client.h"
#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"

namespace qf {

namespace {

// Whether a text may end a JSON object or array (trailing white space aside).
bool mayEndDocument(std::string_view text) {
    while (!text.empty()) {
        char last = text.back();
        if (last == ' ' || last == '\t' || last == '\r' || last == '\n') {
            text.remove_suffix(1);
            continue;
        }
        return last == '}' || last == ']';
    }
    return false;
}

// Parses text and hands the value on when it is one JSON document.
bool deliverIfDocument(std::string_view text, const HTTPURLResponse& response,
                       const JSONProgressHandler& downloadProgress) {
    if (!mayEndDocument(text)) return false;
    auto parsed = JSON::parse(text);
    if (!parsed) return false;
    downloadProgress(*parsed, response);
    return true;
}

}  // namespace

Chirp::Chirp(std::string consumerKey, std::string consumerSecret, bool appOnly) {
    if (appOnly) {
        client_ = std::make_shared<AppOnlyClient>(std::move(consumerKey), std::move(consumerSecret));
    } else {
        client_ = std::make_shared<OAuthClient>(std::move(consumerKey), std::move(consumerSecret));
    }
}

Chirp::Chirp(std::string consumerKey, std::string consumerSecret, std::string oauthToken,
             std::string oauthTokenSecret)
    : client_(std::make_shared<OAuthClient>(std::move(consumerKey), std::move(consumerSecret),
                                            std::move(oauthToken), std::move(oauthTokenSecret))) {}

Chirp::Chirp(std::shared_ptr<SystemAccount> account, std::shared_ptr<SocialRequestProvider> provider)
    : client_(std::make_shared<AccountsClient>(std::move(account), std::move(provider))) {}

Chirp::Chirp(std::shared_ptr<ChirpClientProtocol> client) : client_(std::move(client)) {}

Chirp::~Chirp() { NotificationCenter::defaultCenter().removeObserver(this); }

SuccessHandler Chirp::jsonBodyHandler(JSONSuccessHandler success, FailureHandler failure) {
    return [success = std::move(success), failure = std::move(failure)](const std::string& body,
                                                                        const HTTPURLResponse& response) {
        // Main queue (the transport's success); parse on the utility queue.
        DispatchQueue::global(QoS::utility)->async([body, response, success, failure] {
            auto parsed = JSON::parse(body);
            if (parsed) {
                DispatchQueue::main()->async([value = std::move(*parsed), response, success] {
                    if (success) success(value, response);  // main queue
                });
            } else {
                DispatchQueue::main()->async([error = parsed.error(), failure] {
                    if (failure) failure(error);  // main queue
                });
            }
        });
    };
}

std::shared_ptr<HTTPRequest> Chirp::jsonRequest(const std::string& path, TwitterURL baseURL,
                                                HTTPMethodType method, const Parameters& parameters,
                                                UploadProgressHandler uploadProgress,
                                                JSONProgressHandler downloadProgress,
                                                JSONSuccessHandler success, FailureHandler failure) {
    const bool streaming = static_cast<bool>(downloadProgress);
    DownloadProgressHandler streamHandler;
    if (streaming) {
        streamHandler =
            [downloadProgress = std::move(downloadProgress), carryOver = std::make_shared<std::string>()](
                std::string_view chunk, std::int64_t, std::int64_t, const HTTPURLResponse& response) {
                // Main queue.
                handleStreamProgress(chunk, response, downloadProgress, *carryOver);
            };
    }
    SuccessHandler bodyHandler = jsonBodyHandler(std::move(success), failure);

    std::shared_ptr<HTTPRequest> request;
    if (method == HTTPMethodType::GET) {
        request = client_->get(path, baseURL, parameters, std::move(uploadProgress), std::move(streamHandler),
                               std::move(bodyHandler), std::move(failure));
    } else {
        request = client_->post(path, baseURL, parameters, std::move(uploadProgress),
                                std::move(streamHandler), std::move(bodyHandler), std::move(failure));
    }
    if (streaming && request) {
        // The body arrives on the main queue after the transfer was launched
        // there; setting the cap on the main queue orders it before any data.
        if (isMainThread()) {
            request->responseBodyLimit = streamBufferLimit;
        } else {
            DispatchQueue::main()->async([request] { request->responseBodyLimit = streamBufferLimit; });
        }
    }
    return request;
}

void Chirp::handleStreamProgress(std::string_view chunk, const HTTPURLResponse& response,
                                 const JSONProgressHandler& downloadProgress, std::string& carryOver) {
    if (!downloadProgress) return;
    carryOver.append(chunk);

    // The whole of what is waiting may be one document (also one that holds
    // line breaks between its tokens).
    if (deliverIfDocument(carryOver, response, downloadProgress)) {
        carryOver.clear();
        return;
    }
    // Otherwise every complete line is a message; the rest waits for its end.
    std::size_t start = 0;
    for (std::size_t end = carryOver.find("\r\n"); end != std::string::npos;
         end = carryOver.find("\r\n", start)) {
        std::string_view piece(carryOver.data() + start, end - start);
        if (!piece.empty()) deliverIfDocument(piece, response, downloadProgress);
        start = end + 2;
    }
    carryOver.erase(0, start);
    if (!carryOver.empty() && deliverIfDocument(carryOver, response, downloadProgress)) {
        carryOver.clear();
    }
    // A message that never ends is dropped rather than kept without bound.
    if (carryOver.size() > streamBufferLimit) carryOver.clear();
}

void Chirp::handleOpenURL(const std::string& url) {
    NotificationCenter::defaultCenter().post(
        std::string(CallbackNotification::notificationName), {},
        {{std::string(CallbackNotification::optionsURLKey), std::any(url)}});
}

}  // namespace qf
