#pragma once

// The service's chunked media upload and the status update that carries the
// media, as the loopback fake service answers them: INIT, APPEND, FINALIZE,
// STATUS on "media/upload.json" and "statuses/update.json". It reassembles the
// chunks, records every request, and plays a script of faults and answers.
//
// Independent of any HTTP server: the server adapter hands each request over as
// a FakeHttpRequest and writes back the FakeHttpResponse (or drops the
// connection). All operations are thread-safe.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qf::test {

struct MultipartPart {
    std::string name;
    std::optional<std::string> fileName;
    std::optional<std::string> contentType;
    std::string data;
};

struct FakeHttpRequest {
    std::string method;                               // "GET", "POST"
    std::string path;                                 // without query
    std::map<std::string, std::string> query;         // decoded
    std::multimap<std::string, std::string> headers;  // names in lower case
    std::string body;
    // The parts of a multipart body when the server has parsed them already
    // (then `body` may be empty).
    std::optional<std::vector<MultipartPart>> parts;
};

struct FakeHttpResponse {
    int status = 200;
    std::string body;
    // As the service labels its answers.
    std::string contentType = "application/json;charset=utf-8";
    // Close the connection before a complete response went out.
    bool dropConnection = false;
};

// One STATUS answer's processing_info, or FINALIZE's when async.
struct ProcessingStep {
    std::string state;  // "pending", "in_progress", "succeeded", "failed"
    std::optional<long long> checkAfterSecs;
    std::optional<long long> progressPercent;
    std::optional<std::string> errorMessage;  // "error": {"message": ...}
    bool errorWithoutMessage = false;         // "error": {"code": 1, "name": "InvalidMedia"}
    // Replaces the whole processing_info text when set.
    std::optional<std::string> raw;
};

struct MediaUploadScript {
    std::string mediaId = "710511363345354753";
    // Replaces INIT's answer when set.
    std::optional<FakeHttpResponse> initAnswer;
    // Runs when INIT arrives, before it is answered, on the server's thread.
    std::function<void()> onInit;
    // The connection of the APPEND of segment `dropSegment` is dropped this many times.
    std::optional<std::size_t> dropSegment;
    int dropTimes = 0;
    // The APPEND of this segment is answered with this (e.g. 503 and HTML) every time.
    std::optional<std::size_t> failSegment;
    FakeHttpResponse failAnswer;
    // FINALIZE: absent = synchronous (no processing_info); otherwise the
    // processing_info of FINALIZE's answer.
    std::optional<ProcessingStep> finalizeProcessing;
    // Replaces FINALIZE's answer when set.
    std::optional<FakeHttpResponse> finalizeAnswer;
    // Successive STATUS answers; the last repeats.
    std::vector<ProcessingStep> statusSteps;
    // Replaces the status update's answer when set.
    std::optional<FakeHttpResponse> tweetAnswer;
    // The APPEND of this segment, or the status update when holdTweet is
    // set, is held (no answer) until release() or stop(); onHold runs when
    // it arrives, on the server's thread. A held status update is posted
    // once released.
    std::optional<std::size_t> holdSegment;
    bool holdTweet = false;
    std::function<void()> onHold;
    // Whether the media bytes are kept for reassembled(); without them only
    // each segment's size is (benchmarks of large uploads).
    bool keepMedia = true;
};

// What reached the fake, one entry per request, in order.
struct MediaRequest {
    std::string command;  // "INIT", "APPEND", "FINALIZE", "STATUS", "TWEET", or "?" + path
    std::optional<std::size_t> segment;
    std::map<std::string, std::string> parameters;  // form, query or multipart text parts
    std::string contentType;
    std::size_t mediaBytes = 0;  // APPEND: bytes of the "media" part
};

class MediaUploadBackend {
public:
    explicit MediaUploadBackend(MediaUploadScript script = {});

    FakeHttpResponse handle(const FakeHttpRequest& request);

    // Releases a held APPEND; stop() also releases, for good.
    void release();
    void stop();

    std::vector<MediaRequest> requests() const;
    std::vector<std::string> commandLog() const;  // "INIT", "APPEND 0", ...
    // The media reassembled from the accepted APPENDs, in segment order.
    std::string reassembled() const;
    std::string reassembledSha256() const;  // lower-case hex
    std::optional<long long> declaredTotalBytes() const;
    std::vector<std::string> violations() const;

private:
    FakeHttpResponse handleUpload(const FakeHttpRequest& request, std::unique_lock<std::mutex>& lock);
    FakeHttpResponse handleTweet(const FakeHttpRequest& request, std::unique_lock<std::mutex>& lock);
    // Waits, unlocked, until release() or stop(); false after stop().
    bool hold(std::unique_lock<std::mutex>& lock);
    std::string processingJson(const ProcessingStep& step) const;
    void violation(std::string text);

    MediaUploadScript script_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releasedFlag_ = false;
    bool stopped_ = false;
    std::vector<MediaRequest> requests_;
    struct Segment {
        std::size_t size = 0;
        std::string data;  // empty unless the script keeps the media
    };
    std::map<std::size_t, Segment> segments_;
    std::optional<long long> totalBytes_;
    std::map<std::size_t, int> drops_;
    std::size_t statusIndex_ = 0;
    std::vector<std::string> violations_;
};

// Helpers shared with the tests.
std::string sha256Hex(const std::string& bytes);
// A form body as a map (parseForm's pairs; a later name replaces an earlier one).
std::map<std::string, std::string> parseFormBody(const std::string& body);

// Parses a multipart/form-data body; nullopt when it is malformed.
std::optional<std::vector<MultipartPart>> parseMultipart(const std::string& body,
                                                         const std::string& boundary);

}  // namespace qf::test
