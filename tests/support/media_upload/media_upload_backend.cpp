/*
 * Implements the fake media endpoint. handle takes the mutex and routes by path suffix to the
 * upload handler or the status-update handler, and every branch appends a MediaRequest to
 * requests_; a protocol problem adds text to violations_ instead of failing. Upload parameters
 * come from the query for GET, and for POST from multipart parts (pre-parsed or parsed here) or
 * from a form body. INIT stores the declared size, accepted APPENDs fill segments_ by index, and
 * FINALIZE checks those indices and sizes against it. A held request waits on released_ with the
 * lock given up, so release, stop and the read accessors can run meanwhile.
 */
#include "support/media_upload/media_upload_backend.h"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "support/fake_service/oauth_check.h"

namespace qf::test {

namespace {

// The length check comes first so that the compare offset never wraps below zero.
bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A missing header yields an empty string, which sends a POST to the form-body branch of
// handleUpload.
std::string header(const FakeHttpRequest& request, const std::string& name) {
    const auto found = request.headers.find(name);
    return found == request.headers.end() ? std::string() : found->second;
}

// Only quotes and backslashes are escaped: a"b becomes "a\"b".
std::string jsonQuote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// For key "name" in `form-data; filename="video.mp4"; name="media"`, the match inside "filename="
// is skipped because an 'e' precedes it, and the search goes on to find "media".
std::optional<std::string> dispositionValue(const std::string& line, const std::string& key) {
    const std::string needle = key + "=\"";
    std::size_t at = 0;
    while ((at = line.find(needle, at)) != std::string::npos) {
        // A whole parameter name: at the start or after "; " or a space.
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == ';') {
            const auto start = at + needle.size();
            const auto end = line.find('"', start);
            // An unterminated value counts as absent rather than running to the end of the line.
            if (end == std::string::npos) {
                return std::nullopt;
            }
            return line.substr(start, end - start);
        }
        at += needle.size();
    }
    return std::nullopt;
}

// A segment index: decimal digits only, nothing else.
std::optional<std::size_t> decimal(const std::string& text) {
    // At most nine digits keeps stoul in range; a sign, a space or empty text is refused, so "-1"
    // and "first" give nullopt.
    if (text.empty() || text.size() > 9 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(std::stoul(text));
}

const std::string tweetMediaUrl = "https://twitter.com/quillframe/status/1149868020346556416/video/1";

}  // namespace

// Each digest byte becomes two lower-case hex digits, high nibble first, so byte 0xA5 gives "a5"
// and the 32-byte digest gives 64 characters.
std::string sha256Hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xF];
    }
    return out;
}

std::map<std::string, std::string> parseFormBody(const std::string& body) {
    std::map<std::string, std::string> out;
    for (auto& [name, value] : parseForm(body)) {
        out[std::move(name)] = std::move(value);
    }
    return out;
}

std::optional<std::vector<MultipartPart>> parseMultipart(const std::string& body,
                                                         const std::string& boundary) {
    // A leading CRLF is added when missing, so the first boundary matches the same
    // "\r\n--boundary" delimiter as the later ones: a body starting "--xyz\r\n" is searched as
    // "\r\n--xyz\r\n".
    const std::string text = body.starts_with("\r\n") ? body : "\r\n" + body;
    const std::string delimiter = "\r\n--" + boundary;
    std::vector<MultipartPart> parts;
    auto at = text.find(delimiter);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    while (true) {
        at += delimiter.size();
        // After a delimiter, "--" closes the body and returns the parts so far; anything other
        // than CRLF there is malformed.
        if (text.compare(at, 2, "--") == 0) {
            return parts;  // closing delimiter
        }
        if (text.compare(at, 2, "\r\n") != 0) {
            return std::nullopt;
        }
        at += 2;
        // The blank line ends this part's headers, and the part's data starts four bytes after it.
        const auto headersEnd = text.find("\r\n\r\n", at);
        if (headersEnd == std::string::npos) {
            return std::nullopt;
        }
        MultipartPart part;
        bool named = false;
        std::size_t line = at;
        // The bound headersEnd + 2 includes the last header line, whose CRLF is the first half of
        // the blank line.
        while (line < headersEnd + 2) {
            const auto lineEnd = text.find("\r\n", line);
            const auto current = text.substr(line, lineEnd - line);
            if (current.starts_with("Content-Disposition: form-data;")) {
                if (auto name = dispositionValue(current, "name")) {
                    part.name = *name;
                    named = true;
                }
                // fileName is reassigned on each Content-Disposition line, so a line without
                // filename leaves it absent.
                part.fileName = dispositionValue(current, "filename");
            } else if (current.starts_with("Content-Type: ")) {
                // 14 is the length of "Content-Type: ".
                part.contentType = current.substr(14);
            }
            line = lineEnd + 2;
        }
        // A part without a name parameter makes the whole body malformed.
        if (!named) {
            return std::nullopt;
        }
        const auto dataStart = headersEnd + 4;
        // The data runs up to the next delimiter, so the CRLF before "--boundary" is not part of
        // it; the data may hold any bytes, NUL included.
        const auto next = text.find(delimiter, dataStart);
        if (next == std::string::npos) {
            return std::nullopt;
        }
        part.data = text.substr(dataStart, next - dataStart);
        parts.push_back(std::move(part));
        at = next;
    }
}

MediaUploadBackend::MediaUploadBackend(MediaUploadScript script) : script_(std::move(script)) {}

void MediaUploadBackend::violation(std::string text) { violations_.push_back(std::move(text)); }

FakeHttpResponse MediaUploadBackend::handle(const FakeHttpRequest& request) {
    // The lock is held for the whole request and passed on, so hold can give it up while waiting.
    std::unique_lock lock(mutex_);
    if (endsWith(request.path, "/media/upload.json")) {
        return handleUpload(request, lock);
    }
    if (endsWith(request.path, "/statuses/update.json")) {
        return handleTweet(request, lock);
    }
    // Any other path is recorded as "?" plus the path and answered 404 without a violation.
    MediaRequest recorded;
    recorded.command = "?" + request.path;
    requests_.push_back(recorded);
    return {404, R"({"errors":[{"code":34,"message":"Sorry, that page does not exist."}]})"};
}

FakeHttpResponse MediaUploadBackend::handleUpload(const FakeHttpRequest& request,
                                                  std::unique_lock<std::mutex>& lock) {
    MediaRequest recorded;
    recorded.contentType = header(request, "content-type");
    const std::string multipartPrefix = "multipart/form-data; boundary=";
    bool mediaPart = false;  // the media came as a multipart part
    if (request.method == "GET") {
        recorded.parameters = request.query;
        if (!request.body.empty()) {
            violation("GET with a body");
        }
    } else if (recorded.contentType.starts_with(multipartPrefix)) {
        const auto boundary = recorded.contentType.substr(multipartPrefix.size());
        // Parts the server already parsed are used as given; otherwise the body is split with the
        // boundary taken from the header, e.g. "xyz" from "multipart/form-data; boundary=xyz".
        const auto parts = request.parts ? request.parts : parseMultipart(request.body, boundary);
        if (!parts) {
            violation("malformed multipart body");
            requests_.push_back(recorded);
            return {400, R"({"error":"Malformed multipart body"})"};
        }
        for (const auto& part : *parts) {
            if (part.name == "media") {
                mediaPart = true;
                recorded.mediaBytes = part.data.size();
                recorded.parameters["media"] = part.data;
                // A media part without a filename or content type compares unequal here and is
                // reported.
                if (part.fileName != "video.mp4" || part.contentType != "application/octet-stream") {
                    violation("unexpected media part headers");
                }
            } else {
                recorded.parameters[part.name] = part.data;
            }
        }
    } else {
        // This branch takes every POST that is not multipart, including a missing or other content
        // type, and reads its body as a form.
        recorded.parameters = parseFormBody(request.body);
        if (!request.query.empty()) {
            violation("POST with a query");
        }
    }
    const auto& params = recorded.parameters;
    const auto command = params.contains("command") ? params.at("command") : std::string();
    recorded.command = command;
    // False when media_id is missing; it is compared as text with the script's id.
    const auto mediaIdMatches = params.contains("media_id") && params.at("media_id") == script_.mediaId;

    if (command == "INIT") {
        requests_.push_back(recorded);
        // INIT must carry exactly command, media_type, media_category and total_bytes; a malformed
        // INIT is still answered, and totalBytes_ keeps its earlier value.
        if (request.method != "POST" || params.size() != 4 || !params.contains("media_type") ||
            params.at("media_type") != "video/mp4" || !params.contains("media_category") ||
            params.at("media_category") != "amplify_video" || !params.contains("total_bytes")) {
            violation("malformed INIT");
        } else {
            // This is the size FINALIZE compares against; a later valid INIT overwrites it.
            totalBytes_ = std::stoll(params.at("total_bytes"));
        }
        // onInit runs with the mutex still held, so it must not call the backend's locking
        // methods.
        if (script_.onInit) {
            script_.onInit();
        }
        if (script_.initAnswer) {
            return *script_.initAnswer;
        }
        return {202, R"({"media_id":)" + script_.mediaId + R"(,"media_id_string":")" + script_.mediaId +
                         R"(","expires_after_secs":86400})"};
    }
    if (command == "APPEND") {
        // A missing or non-decimal segment_index becomes nullopt and fails the check below.
        const auto index =
            params.contains("segment_index") ? decimal(params.at("segment_index")) : std::nullopt;
        // The four parameters are command, media_id, segment_index and media, so any extra text
        // part changes the count.
        if (!index || !mediaPart || !mediaIdMatches || params.size() != 4 || request.method != "POST") {
            violation("malformed APPEND");
            requests_.push_back(recorded);
            return {400, R"({"error":"Malformed APPEND"})"};
        }
        const auto segment = *index;
        recorded.segment = segment;
        // The media bytes leave the recorded parameters, so requests() keeps only their count in
        // mediaBytes.
        std::string media = std::move(recorded.parameters.at("media"));
        recorded.parameters.erase("media");
        requests_.push_back(recorded);
        // With dropSegment 2 and dropTimes 2, the first two APPENDs of segment 2 are cut and the
        // third goes on; drops_ counts per segment.
        if (script_.dropSegment == segment && drops_[segment] < script_.dropTimes) {
            ++drops_[segment];
            return {.status = 200, .body = {}, .contentType = {}, .dropConnection = true};
        }
        // A failing segment is recorded in requests_ but is not stored in segments_, on every
        // attempt.
        if (script_.failSegment == segment) {
            return script_.failAnswer;
        }
        // hold returns false only after stop(), and then the segment is not stored; after
        // release() or the 20-second timeout it is stored as usual.
        if (script_.holdSegment == segment && !hold(lock)) {
            return {.status = 200, .body = {}, .contentType = {}, .dropConnection = true};
        }
        // A resent segment replaces the earlier one at the same index, so a duplicate is counted
        // once.
        segments_[segment] = {media.size(), script_.keepMedia ? std::move(media) : std::string()};
        return {204, "", ""};
    }
    if (command == "FINALIZE") {
        requests_.push_back(recorded);
        // Here the two parameters must be command and media_id.
        if (!mediaIdMatches || params.size() != 2 || request.method != "POST") {
            violation("malformed FINALIZE");
        }
        std::size_t total = 0;
        std::size_t expected = 0;
        // segments_ is ordered by index, so indices 0, 1, 3 give "missing segment before 3"; that
        // check only reports, and the sizes are still summed.
        for (const auto& [index, segment] : segments_) {
            if (index != expected++) {
                violation("missing segment before " + std::to_string(index));
            }
            total += segment.size;
        }
        // Without a valid INIT, totalBytes_ is empty and FINALIZE always fails with 400; this
        // check precedes finalizeAnswer, so a scripted answer also needs matching sizes.
        if (!totalBytes_ || static_cast<long long>(total) != *totalBytes_) {
            violation("FINALIZE with " + std::to_string(total) + " bytes");
            return {400, R"({"error":"File size mismatch"})"};
        }
        if (script_.finalizeAnswer) {
            return *script_.finalizeAnswer;
        }
        std::string body = R"({"media_id":)" + script_.mediaId + R"(,"media_id_string":")" + script_.mediaId +
                           R"(","size":)" + std::to_string(total) + R"(,"expires_after_secs":86400)";
        // A scripted processing step makes FINALIZE asynchronous; without one the answer carries
        // the video object instead.
        if (script_.finalizeProcessing) {
            body += R"(,"processing_info":)" + processingJson(*script_.finalizeProcessing);
        } else {
            body += R"(,"video":{"video_type":"video/mp4"})";
        }
        return {201, body + "}"};
    }
    if (command == "STATUS") {
        requests_.push_back(recorded);
        if (!mediaIdMatches || params.size() != 2 || request.method != "GET") {
            violation("malformed STATUS");
        }
        // With no steps scripted, every STATUS is refused.
        if (script_.statusSteps.empty()) {
            return {400, R"({"error":"Invalid mediaId."})"};
        }
        // The index is clamped: with three steps, the fourth and later calls repeat the third
        // while statusIndex_ keeps counting.
        const auto& step = script_.statusSteps[std::min(statusIndex_, script_.statusSteps.size() - 1)];
        ++statusIndex_;
        return {200, R"({"media_id":)" + script_.mediaId + R"(,"media_id_string":")" + script_.mediaId +
                         R"(","processing_info":)" + processingJson(step) + "}"};
    }
    // A missing command gives an empty command, so the violation reads "unknown command ".
    requests_.push_back(recorded);
    violation("unknown command " + command);
    return {400, R"({"error":"Invalid command."})"};
}

bool MediaUploadBackend::hold(std::unique_lock<std::mutex>& lock) {
    // onHold is copied and run with the mutex released, so it may call release() or stop() without
    // deadlocking, as the held-segment test does.
    if (script_.onHold) {
        auto onHold = script_.onHold;
        lock.unlock();
        onHold();
        lock.lock();
    }
    // releasedFlag_ is never cleared, so after one release every later hold passes at once; the
    // 20-second limit bounds a wait that nobody ends.
    released_.wait_for(lock, std::chrono::seconds(20), [this] { return releasedFlag_ || stopped_; });
    // A timeout alone still counts as released; only stop gives false.
    return !stopped_;
}

FakeHttpResponse MediaUploadBackend::handleTweet(const FakeHttpRequest& request,
                                                 std::unique_lock<std::mutex>& lock) {
    MediaRequest recorded;
    recorded.command = "TWEET";
    recorded.contentType = header(request, "content-type");
    recorded.parameters = parseFormBody(request.body);
    requests_.push_back(recorded);
    // The two parameters must be status and media_ids, and media_ids must equal the script's media
    // id as a single value.
    if (request.method != "POST" || recorded.parameters.size() != 2 ||
        !recorded.parameters.contains("status") || !recorded.parameters.contains("media_ids") ||
        recorded.parameters.at("media_ids") != script_.mediaId) {
        violation("malformed status update");
    }
    // A held status update that is then released gets the same answer as one never held.
    if (script_.holdTweet && !hold(lock)) {
        return {.status = 200, .body = {}, .contentType = {}, .dropConnection = true};
    }
    if (script_.tweetAnswer) {
        return *script_.tweetAnswer;
    }
    // operator[] acts on the local map after its copy went into requests_, so an absent status
    // becomes empty text without changing the log.
    const auto& text = recorded.parameters["status"];
    return {200, R"({"created_at":"Sat Jul 13 02:27:54 +0000 2019","id":1149868020346556416,)"
                 R"("id_str":"1149868020346556416","text":)" +
                     jsonQuote(text) +
                     R"(,"entities":{"urls":[]},"extended_entities":{"media":[{"id_str":")" +
                     script_.mediaId + R"(","type":"video","expanded_url":")" + tweetMediaUrl + R"("}]}})"};
}

std::string MediaUploadBackend::processingJson(const ProcessingStep& step) const {
    if (step.raw) {
        return *step.raw;
    }
    // Fields are added only when set: state "pending" with checkAfterSecs 5 gives
    // {"state":"pending","check_after_secs":5}.
    std::string body = R"({"state":)" + jsonQuote(step.state);
    if (step.checkAfterSecs) {
        body += R"(,"check_after_secs":)" + std::to_string(*step.checkAfterSecs);
    }
    if (step.progressPercent) {
        body += R"(,"progress_percent":)" + std::to_string(*step.progressPercent);
    }
    // errorMessage wins when errorWithoutMessage is set as well.
    if (step.errorMessage) {
        body +=
            R"(,"error":{"code":1,"name":"InvalidMedia","message":)" + jsonQuote(*step.errorMessage) + "}";
    } else if (step.errorWithoutMessage) {
        body += R"(,"error":{"code":1,"name":"InvalidMedia"})";
    }
    return body + "}";
}

void MediaUploadBackend::release() {
    {
        // The flag is set under the mutex before notifying, so a waiter checking the predicate
        // cannot miss it.
        std::lock_guard lock(mutex_);
        releasedFlag_ = true;
    }
    released_.notify_all();
}

void MediaUploadBackend::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    released_.notify_all();
}

std::vector<MediaRequest> MediaUploadBackend::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy as it stands at the moment of the call.
    return requests_;
}

std::vector<std::string> MediaUploadBackend::commandLog() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& request : requests_) {
        // Only APPENDs that passed the checks carry a segment, so "APPEND 0" and a plain "APPEND"
        // tell an accepted one from a refused one.
        out.push_back(request.segment ? request.command + " " + std::to_string(*request.segment)
                                      : request.command);
    }
    return out;
}

std::string MediaUploadBackend::reassembled() const {
    std::lock_guard lock(mutex_);
    std::string out;
    // Map order gives segment index order whatever the arrival order; with keepMedia false every
    // data is empty, so the result is too.
    for (const auto& [index, segment] : segments_) {
        out += segment.data;
    }
    return out;
}

// The lock is taken only inside reassembled, and hashing happens outside it.
std::string MediaUploadBackend::reassembledSha256() const { return sha256Hex(reassembled()); }

std::optional<long long> MediaUploadBackend::declaredTotalBytes() const {
    std::lock_guard lock(mutex_);
    return totalBytes_;
}

std::vector<std::string> MediaUploadBackend::violations() const {
    std::lock_guard lock(mutex_);
    return violations_;
}

}  // namespace qf::test
