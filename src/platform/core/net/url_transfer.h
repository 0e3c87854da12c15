#pragma once

// One task's transfer on the engine thread: the libcurl easy handle, its
// request headers and body source, and the callbacks that turn libcurl's
// events into delegate calls (private to the URL session).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/core/net/curl_handles.h"
#include "platform/core/net/url_error.h"
#include "platform/core/net/url_session.h"

namespace qf {

class URLTransfer : public std::enable_shared_from_this<URLTransfer> {
public:
    explicit URLTransfer(std::shared_ptr<URLSessionTask> task);
    ~URLTransfer();
    URLTransfer(const URLTransfer&) = delete;
    URLTransfer& operator=(const URLTransfer&) = delete;

    // Engine thread, in order: prepare() sets up an easy handle, the one given
    // (fresh or reset) or a new one (an error means nothing was sent);
    // armWatchdog() starts the idle watch; complete() reports libcurl's
    // result; abandon() lets go of the task; takeHandle() hands the easy
    // handle back once it is off the multi handle.
    std::optional<URLError> prepare(net::CurlEasyPtr reusable = nullptr);
    void armWatchdog();
    void complete(CURLcode result);
    void fail(URLError error);
    void abandon();
    net::CurlEasyPtr takeHandle() { return std::move(easy_); }
    // Reads again if the transfer stopped reading for its delegate to catch
    // up with the data already handed over, and the delegate now has.
    void resumeIfCaughtUp();

    bool isFinished() const;
    CURL* handle() const { return easy_.get(); }
    const std::string& url() const { return url_; }

    // What the transfer has received and the delegate not yet taken.
    struct ReceiveBacklog;

private:
    struct HeaderBlock {
        int statusCode = 0;
        std::vector<std::pair<std::string, std::string>> fields;
        bool complete = false;
    };

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onWrite(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onRead(char* data, std::size_t size, std::size_t count, void* self);
    static int onSeek(void* self, curl_off_t offset, int origin);
    static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded, curl_off_t uploadTotal,
                          curl_off_t uploaded);
    static CURLcode onTLSContext(CURL* handle, void* context, void* self);
    static int onRequestReady(void* self, char* remoteAddress, char* localAddress, int remotePort,
                              int localPort);

    std::optional<URLError> configureBody();
    std::optional<URLError> configureHeaders();
    void noteProgress();
    void reportSent(curl_off_t uploaded);
    void deliverResponseIfReady();
    HTTPURLResponse makeResponse();

    std::shared_ptr<URLSessionTask> task_;
    std::string url_;
    std::string caFile_;
    Duration idleTimeout_;
    net::CurlEasyPtr easy_;
    net::CurlSlistPtr headers_;
    char errorText_[CURL_ERROR_SIZE] = {};

    // The body: bytes (owned by the task) or a file; size -1 when there is none.
    const std::string* bodyBytes_ = nullptr;
    net::FilePtr bodyFile_;
    curl_off_t bodySize_ = -1;
    curl_off_t bodyOffset_ = 0;
    curl_off_t reportedSent_ = 0;

    // The redirect hop whose request went out last (-1: none yet), and whether
    // libcurl was stopped from sending that request a second time.
    long sentHop_ = -1;
    bool resendRefused_ = false;

    // Whether the transfer began over https, and so follows redirects to https only.
    bool secure_ = false;

    HeaderBlock block_;
    bool responseDelivered_ = false;
    curl_off_t lastDownloaded_ = 0;
    curl_off_t lastUploaded_ = 0;
    // Dispatch-clock time of the last bytes moved, in nanoseconds since its epoch.
    std::shared_ptr<std::atomic<std::int64_t>> lastProgress_;
    // Received bytes handed to the delegate queue and not delivered yet.
    std::shared_ptr<ReceiveBacklog> backlog_;
};

}  // namespace qf
