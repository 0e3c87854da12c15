/*
 * Builds, sends and finishes one HTTP exchange. make creates a request either from parts or from a
 * prepared URLRequest. start builds the URLRequest when none exists, then hops to the main queue.
 * There launch either completes at once with a stop, preset or bad-URL error, or creates a session
 * whose Transfer delegate collects the response. The Transfer's completion releases the session
 * and task, and complete turns status, body and overflow into one call of the success or failure
 * handler. stop may come from any thread; mutex_ guards the stopRequested_ and task_ that it
 * shares with launch.
 */
#include "api/core/http_request.h"

#include <chrono>
#include <mutex>

#include "api/core/json.h"
#include "api/core/multipart.h"
#include "api/core/url.h"
#include "platform/core/dispatch.h"
#include "platform/core/net/url_session.h"
#include "platform/core/utf8.h"

namespace qf {

// Every encoding is named utf-8 here, whatever the argument.
std::string_view ianaCharsetName(TextEncoding) { return "utf-8"; }

// The URL-session delegate of one transfer. It keeps the request alive until
// the transfer completes, and the session until then too; every call runs on
// the main queue.
struct HTTPRequest::Transfer final : URLSessionDelegate {
    // Moved out in didComplete, which breaks the loop of request, task_, task and this delegate.
    std::shared_ptr<HTTPRequest> owner;
    std::shared_ptr<URLSession> session;
    // Counts every byte of the current response, including bytes dropped past the limit, so
    // progress reports the true total.
    std::size_t received = 0;
    // Set once a chunk passes responseBodyLimit; a status below 400 then fails instead of
    // delivering a truncated body.
    bool overflowed = false;

    // Each response resets the body and counters, so bytes of an earlier response never mix with a
    // later one.
    void didReceiveResponse(URLSession&, URLSessionTask&, const HTTPURLResponse& response) override {
        // Main queue.
        owner->response = response;
        owner->responseData.clear();
        received = 0;
        overflowed = false;
    }

    void didReceiveData(URLSession&, URLSessionTask&, std::string_view data) override {
        // Main queue.
        HTTPRequest& request = *owner;
        received += data.size();
        if (!request.responseBodyLimit) {
            request.responseData.append(data);
        } else {
            // Keep the first bytes up to the limit; note that the rest was dropped.
            const std::size_t limit = *request.responseBodyLimit;
            // Example: limit 100, 90 bytes kept, and a 30-byte chunk arrives. Room is 10, those 10
            // bytes are appended and overflowed is set. Once the kept bytes reach the limit, room
            // is 0.
            const std::size_t room =
                limit > request.responseData.size() ? limit - request.responseData.size() : 0;
            request.responseData.append(data.substr(0, room));
            if (data.size() > room) overflowed = true;
        }
        // Empty chunks, and requests without a download progress handler, report nothing.
        if (data.empty() || !request.downloadProgressHandler) return;
        // Before any response arrives, the handler gets an empty default response, and its
        // expected length comes from that default.
        static const HTTPURLResponse noResponse{};
        const HTTPURLResponse& response = request.response ? *request.response : noResponse;
        request.downloadProgressHandler(data, static_cast<std::int64_t>(received),
                                        response.expectedContentLength, response);
    }

    void didSendBodyData(URLSession&, URLSessionTask&, std::int64_t bytesSent, std::int64_t totalBytesSent,
                         std::int64_t totalBytesExpectedToSend) override {
        // Main queue.
        if (owner->uploadProgressHandler) {
            owner->uploadProgressHandler(bytesSent, totalBytesSent, totalBytesExpectedToSend);
        }
    }

    // Moving owner out keeps the request alive through this call, and lets it be freed once
    // complete returns unless something else holds it.
    void didComplete(URLSession&, URLSessionTask&, const std::optional<URLError>& error) override {
        // Main queue. Release the session and the request whatever happens next.
        std::shared_ptr<HTTPRequest> request = std::move(owner);
        // Each transfer has its own session, so the session is invalidated and dropped here.
        if (session) {
            session->finishTasksAndInvalidate();
            session.reset();
        }
        {
            // Once task_ is cleared, a later stop finds no task to cancel.
            std::lock_guard lock(request->mutex_);
            request->task_.reset();
        }
        request->complete(error, overflowed);
    }
};

std::shared_ptr<HTTPRequest> HTTPRequest::make(std::string url, HTTPMethodType method,
                                               Parameters parameters) {
    return std::make_shared<HTTPRequest>(Token{}, std::move(url), method, std::move(parameters));
}

std::shared_ptr<HTTPRequest> HTTPRequest::make(URLRequest prepared) {
    auto method = httpMethodFromRawValue(prepared.httpMethod);
    auto request = std::make_shared<HTTPRequest>(Token{}, prepared.url, method.value_or(HTTPMethodType::GET),
                                                 Parameters{});
    // An unknown method name falls back to GET for httpMethod but is remembered, so launch fails
    // the request as a bad URL.
    request->unknownMethod_ = !method.has_value();
    // The prepared request is stored below, so start never calls buildRequest for it and these
    // empty parameters are never sent.
    request->encodeParameters = true;
    request->request = std::move(prepared);
    return request;
}

// launch delivers this error instead of sending anything, unless a stop came first.
std::shared_ptr<HTTPRequest> HTTPRequest::makeFailing(std::string url, HTTPMethodType method,
                                                      URLError error) {
    auto request = make(std::move(url), method);
    request->presetError_ = std::move(error);
    return request;
}

HTTPRequest::HTTPRequest(Token, std::string url, HTTPMethodType method, Parameters parameters)
    : httpMethod(method), parameters(std::move(parameters)), url_(std::move(url)) {}

HTTPRequest::~HTTPRequest() = default;

void HTTPRequest::addMultipartData(Bytes data, std::string parameterName, std::optional<std::string> mimeType,
                                   std::optional<std::string> fileName) {
    uploadData.push_back(
        DataUpload{std::move(data), std::move(parameterName), std::move(mimeType), std::move(fileName)});
}

URLRequest HTTPRequest::buildRequest() const {
    URLRequest built(url_, std::string(rawValue(httpMethod)));
    built.timeoutInterval = std::chrono::duration<double>(timeoutInterval);
    for (const auto& [name, value] : headers) built.setValue(value, name);

    const std::string charset(ianaCharsetName(dataEncoding));
    Parameters toSend = nonOAuthParameters(parameters);

    // Any upload data makes the whole body multipart, text parameters included, whatever the
    // method.
    if (!uploadData.empty()) {
        built.setValue("multipart/form-data; boundary=" + std::string(boundary), "Content-Type");
        std::string body = multipartBody(boundary, uploadData, toSend);
        built.setValue(std::to_string(body.size()), "Content-Length");
        built.httpBody = std::move(body);
        return built;
    }
    // With no parameters and no uploads, the request goes with no body and only the headers' own
    // fields.
    if (toSend.empty()) return built;

    // GET, HEAD and DELETE carry parameters in the URL's query; every other method puts them in
    // the body.
    switch (httpMethod) {
    case HTTPMethodType::GET:
    case HTTPMethodType::HEAD:
    case HTTPMethodType::DELETE:
        built.url = urlAppendingQueryString(url_, urlEncodedQueryString(toSend));
        built.setValue("application/x-www-form-urlencoded; charset=" + charset, "Content-Type");
        return built;
    default: break;
    }
    std::string text;
    // encodeParameters picks a URL-encoded form body with its Content-Type. Otherwise
    // queryString's text is sent with only whatever Content-Type the headers gave.
    if (encodeParameters) {
        text = urlEncodedQueryString(toSend);
        built.setValue("application/x-www-form-urlencoded; charset=" + charset, "Content-Type");
    } else {
        text = queryString(toSend);
    }
    built.setValue(std::to_string(text.size()), "Content-Length");
    built.httpBody = std::move(text);
    return built;
}

// Reservation example: a 20-byte boundary and one 1000-byte part named "media" with file name
// "a.jpg" and no MIME type give 28 + 1153 = 1181 bytes reserved.
std::string HTTPRequest::multipartBody(std::string_view boundaryText, const std::vector<DataUpload>& parts,
                                       const Parameters& textParameters) {
    // Room for the framing of every part besides the bytes, so that a body of
    // large media grows at most once or twice.
    std::size_t size = boundaryText.size() + 8;
    for (const auto& part : parts) {
        size += part.data.size() + part.parameterName.size() + boundaryText.size() + 128 +
                (part.fileName ? part.fileName->size() : 0) + (part.mimeType ? part.mimeType->size() : 0);
    }
    for (const auto& [name, value] : textParameters) {
        size += name.size() + boundaryText.size() + 64 + (value.text() ? value.text()->size() : 0);
    }
    std::string body;
    body.reserve(size);
    // File parts come first, then text fields, then the closing boundary.
    for (const auto& part : parts) {
        const std::string_view data(reinterpret_cast<const char*>(part.data.data()), part.data.size());
        appendMultipartFile(body, data, part.parameterName, part.fileName, part.mimeType, boundaryText);
    }
    for (const auto& [name, value] : textParameters) {
        appendMultipartText(body, name, value.textForm(), boundaryText);
    }
    appendMultipartEnd(body, boundaryText);
    return body;
}

// A URLRequest that already exists is reused, so a second start resends it even if parameters or
// headers changed since.
void HTTPRequest::start() {
    // Caller's thread: build; main queue: create the session and the task.
    if (!request) request = buildRequest();
    {
        std::lock_guard lock(mutex_);
        // Clearing the flag lets a stopped request be started again.
        stopRequested_ = false;
    }
    auto self = shared_from_this();
    // The queued work holds self, so the request lives at least until launch runs.
    DispatchQueue::main()->async([self] { self->launch(); });
}

// Replaces all three handlers and the encoding, starts, and returns this same request.
std::shared_ptr<HTTPRequest> HTTPRequest::startWith(DownloadProgressHandler downloadProgress,
                                                    SuccessHandler success, FailureHandler failure,
                                                    TextEncoding encoding) {
    downloadProgressHandler = std::move(downloadProgress);
    successHandler = std::move(success);
    failureHandler = std::move(failure);
    dataEncoding = encoding;
    start();
    return shared_from_this();
}

void HTTPRequest::launch() {
    // Main queue.
    {
        std::unique_lock lock(mutex_);
        // A stop before launch completes with a cancelled error and creates no session.
        if (stopRequested_) {
            lock.unlock();
            complete(URLError::make(URLError::cancelled, url_), false);
            return;
        }
    }
    if (presetError_) {
        complete(*presetError_, false);
        return;
    }
    if (unknownMethod_ || !isUsableHTTPURL(request->url)) {
        complete(URLError::make(URLError::badURL, request->url), false);
        return;
    }
    // Only the task holds the delegate (and through it this request): while it
    // runs, and then in its completion until that is delivered. So a transfer
    // the network engine lets go when the process ends frees the request too.
    auto transfer = std::make_shared<Transfer>();
    transfer->owner = shared_from_this();
    transfer->session =
        URLSession::make(URLSessionConfiguration::defaultConfiguration(), transfer, DispatchQueue::main());
    auto task = transfer->session->dataTask(*request);
    bool stopped = false;
    {
        // The flag is read and task_ is published under one lock, so a stop either sees the task
        // and cancels it itself or is seen here.
        std::lock_guard lock(mutex_);
        stopped = stopRequested_;
        task_ = task;
    }
    // A stop() that came in meanwhile cancels the task before it sends anything;
    // the delegate then reports the cancellation.
    if (stopped) {
        task->cancel();
    } else {
        task->resume();
    }
}

// The task is copied under the lock and cancelled after it, so cancel never runs while mutex_ is
// held.
void HTTPRequest::stop() {
    // Any thread.
    std::shared_ptr<URLSessionTask> task;
    {
        std::lock_guard lock(mutex_);
        stopRequested_ = true;
        task = task_;
    }
    if (task) task->cancel();
}

void HTTPRequest::complete(const std::optional<URLError>& error, bool overflowed) {
    // Main queue. The handlers stay for the next exchange (start() again); a
    // handler may replace them, so the ones of this exchange are called from copies.
    const SuccessHandler success = successHandler;
    const FailureHandler failure = failureHandler;
    // A transport error takes precedence over any response. A transfer that finished without an
    // HTTP response still fails.
    if (error) {
        if (failure) failure(*error);
        return;
    }
    if (!response) {
        if (failure) failure(URLError::make(URLError::unknown, url_, "no HTTP response"));
        return;
    }
    // Any status below 400 counts as success, 3xx included. An overflowed body instead fails with
    // the jsonParseError kind.
    if (response->statusCode < 400) {
        if (overflowed) {
            if (failure) {
                failure(ChirpError("The response body exceeded " +
                                       std::to_string(responseBodyLimit.value_or(0)) +
                                       " bytes and was not kept",
                                   ChirpError::ErrorKind::jsonParseError()));
            }
            return;
        }
        if (success) success(responseData, *response);
        return;
    }
    // Without a failure handler, an error response is dropped before its body is parsed.
    if (!failure) return;
    std::string text = validUTF8(responseData);
    // Example: a body of {"errors":[{"code":88}]} gives 88, while a body with no usable errors
    // entry gives 0.
    std::int64_t errorCode = responseErrorCode(responseData).value_or(0);
    ChirpError::Headers fields(response->allHeaderFields.begin(), response->allHeaderFields.end());
    failure(ChirpError(
        descriptionFor(response->statusCode, text),
        ChirpError::ErrorKind::urlResponseError(response->statusCode, std::move(fields), errorCode)));
}

// Only the first entry of the errors array is read.
std::optional<std::int64_t> HTTPRequest::responseErrorCode(std::string_view body) {
    JSON json = JSON::fromData(body);
    const JSON::Array* errors = json["errors"].ifArray();
    if (errors == nullptr || errors->empty()) return std::nullopt;
    return (*errors)[0]["code"].integer();  // absent when not a number or when it does not fit
}

}  // namespace qf
