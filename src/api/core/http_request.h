#pragma once

// HTTPRequest: one HTTP exchange with the service. It turns a URL, a method,
// parameters, header fields and optional multipart file parts into a request,
// sends it on a URL session, collects the body, reports progress, and ends in
// exactly one success or one failure callback.
//
// Threads: start() and stop() may be called on any thread. Every callback
// (upload progress, download progress, success, failure) runs on the main
// queue. The request stays alive while its transfer runs, so callers may drop
// their reference after start(). A request that has ended may be started
// again: it sends the same request and reports to the same handlers.
//
// Statuses below 400 are successes; 400 and above fail with a ChirpError of
// kind urlResponseError carrying the status text and the body. Transport
// failures (no connection, time-out, TLS, cancellation) fail with the URL
// session's URLError unchanged.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/core/http_method.h"
#include "api/core/parameters.h"
#include "api/core/request_error.h"
#include "platform/core/net/url_error.h"
#include "platform/core/net/url_request.h"

namespace qf {

class URLSessionTask;

// The four callback types of every transport and of Chirp::jsonRequest.
// Upload progress: bytes sent in this call, total sent, total expected.
using UploadProgressHandler =
    std::function<void(std::int64_t bytesSent, std::int64_t totalSent, std::int64_t totalExpected)>;
// Download progress: the new chunk only, total received, expected length (-1 unknown), response.
using DownloadProgressHandler = std::function<void(std::string_view chunk, std::int64_t totalReceived,
                                                   std::int64_t expectedLength, const HTTPURLResponse&)>;
// Success: the whole body and the response.
using SuccessHandler = std::function<void(const std::string& body, const HTTPURLResponse&)>;
// Failure: a ChirpError or the URL session's URLError.
using FailureHandler = std::function<void(const RequestError&)>;

// The text encodings of parameter bodies and error texts. Every request of
// this system uses UTF-8.
enum class TextEncoding { utf8 };

// The IANA character-set name ("utf-8").
std::string_view ianaCharsetName(TextEncoding encoding);

class HTTPRequest : public std::enable_shared_from_this<HTTPRequest> {
    struct Token {};

public:
    // One multipart file part.
    struct DataUpload {
        Bytes data;
        std::string parameterName;
        std::optional<std::string> mimeType;  // none: "application/octet-stream"
        std::optional<std::string> fileName;  // none: no filename attribute
    };

    static constexpr std::string_view boundary = "----------HTTPRequestBoUnDaRy";

    // init(url:method:parameters:)
    static std::shared_ptr<HTTPRequest> make(std::string url, HTTPMethodType method,
                                             Parameters parameters = {});
    // initWithRequest: sends request exactly as prepared (no header, body or
    // time-out added). A request whose method is not one of the eight
    // HTTPMethodType texts, or whose URL is unusable, fails with the bad-URL
    // error (-1000) when started.
    static std::shared_ptr<HTTPRequest> make(URLRequest prepared);

    // A request that, once started, fails with error on the main queue and
    // sends nothing (transports use it for requests they cannot build).
    static std::shared_ptr<HTTPRequest> makeFailing(std::string url, HTTPMethodType method, URLError error);

    HTTPRequest(Token, std::string url, HTTPMethodType method, Parameters parameters);
    ~HTTPRequest();
    HTTPRequest(const HTTPRequest&) = delete;
    HTTPRequest& operator=(const HTTPRequest&) = delete;

    const std::string& url() const { return url_; }

    // Configuration: set before start().
    HTTPMethodType httpMethod;
    std::optional<URLRequest> request;  // built once by start()
    std::map<std::string, std::string> headers;
    Parameters parameters;
    bool encodeParameters = false;
    std::vector<DataUpload> uploadData;
    TextEncoding dataEncoding = TextEncoding::utf8;
    double timeoutInterval = 60.0;  // seconds without progress (idle time-out)
    bool httpShouldHandleCookies = false;
    // When set, only the first this many body bytes are kept in responseData
    // (download progress still sees every byte); a success whose body went
    // beyond it fails with jsonParseError (streams).
    std::optional<std::size_t> responseBodyLimit;

    UploadProgressHandler uploadProgressHandler;
    DownloadProgressHandler downloadProgressHandler;
    SuccessHandler successHandler;
    FailureHandler failureHandler;

    // State, read on the main queue.
    std::optional<HTTPURLResponse> response;
    std::string responseData;

    // Builds the request if needed and starts the transfer; returns at once.
    // Each exchange ends in one success or one failure.
    void start();
    // The transports' last step: sets the download-progress, success and
    // failure handlers and the text encoding, starts, and returns this request.
    std::shared_ptr<HTTPRequest> startWith(DownloadProgressHandler downloadProgress, SuccessHandler success,
                                           FailureHandler failure,
                                           TextEncoding encoding = TextEncoding::utf8);
    // Cancels the transfer: the request fails once with the cancellation
    // error (-999), also when called right after start(). Nothing after that.
    void stop();

    void addMultipartData(Bytes data, std::string parameterName,
                          std::optional<std::string> mimeType = std::nullopt,
                          std::optional<std::string> fileName = std::nullopt);

    // The request start() sends, built from the fields above (pure).
    URLRequest buildRequest() const;

    // The whole multipart body (api/core/multipart.h): file parts, then the
    // text parameters, then the closing delimiter.
    static std::string multipartBody(std::string_view boundary, const std::vector<DataUpload>& parts,
                                     const Parameters& textParameters);

    // "HTTP Status <code>[: <phrase>, Response: <text>]".
    static std::string descriptionFor(std::int64_t statusCode, std::string_view responseText);
    // The reason phrase of a failed status, or none.
    static std::optional<std::string_view> statusPhrase(std::int64_t statusCode);
    // The first error code of the body's "errors" list, or none.
    static std::optional<std::int64_t> responseErrorCode(std::string_view body);

private:
    struct Transfer;
    void launch();
    void complete(const std::optional<URLError>& error, bool overflowed);

    std::string url_;
    bool unknownMethod_ = false;
    std::optional<URLError> presetError_;
    std::mutex mutex_;  // guards the two fields below
    std::shared_ptr<URLSessionTask> task_;
    bool stopRequested_ = false;
};

}  // namespace qf
