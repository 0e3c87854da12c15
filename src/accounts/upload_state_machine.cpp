// The uploader's session-delegate callbacks: they gather each task's answer,
// report progress, and on each completion choose the next request of the
// media upload, resend a failed chunk, or end the upload with its result.

#include "accounts/twitter_uploader.h"

#include <algorithm>
#include <cstdint>

#include "accounts/upload_progress.h"
#include "api/core/http_request.h"
#include "api/core/url.h"
#include "platform/core/system_log.h"

namespace qf {

namespace {

using namespace upload;

// The longest delay the scheduler accepts, in whole seconds.
constexpr std::int64_t maxCheckAfterSeconds = INT64_MAX / 1'000'000'000;

// "check_after_secs" as a usable delay. A negative number asks for no delay
// (check at once); one that is not a finite number within the 64-bit range,
// or above maxCheckAfterSeconds, counts as absent.
std::optional<std::int64_t> checkAfterSeconds(const JSON& processingInfo) {
    const auto value = processingInfo["check_after_secs"].integer();
    if (!value || *value > maxCheckAfterSeconds) {
        return std::nullopt;
    }
    return std::max<std::int64_t>(*value, 0);
}

// "progress_percent" as a whole percent from 0 to 100, or absent.
std::optional<std::int64_t> progressPercent(const JSON& processingInfo) {
    const auto value = processingInfo["progress_percent"].integer();
    if (!value || *value < 0 || *value > 100) {
        return std::nullopt;
    }
    return value;
}

// Whether the chunk at segment holds the end of a file of fileSize bytes.
bool isLastSegment(std::int64_t segment, std::uint64_t fileSize) {
    return static_cast<std::uint64_t>(segment + 1) * static_cast<std::uint64_t>(TwitterUploader::chunkSize) >=
           fileSize;
}

std::optional<std::string> serviceErrorMessage(const JSON& response) {
    if (auto text = response["error"].string()) {
        return text;
    }
    return response["errors"][0]["message"].string();
}

std::string statusText(std::int64_t statusCode) {
    std::string text = "HTTP Status " + std::to_string(statusCode);
    if (const auto phrase = HTTPRequest::statusPhrase(statusCode)) {
        text += ": ";
        text += *phrase;
    }
    return text;
}

}  // namespace

std::string TwitterUploadResult::description() const {
    if (succeeded()) {
        return url() ? "url " + *url() : std::string("no url");
    }
    if (const auto* error = uploaderError()) {
        return error->description();
    }
    const auto* error = transportError();
    return error->description + " (" + std::to_string(error->code) + ")";
}

// ---- delegate callbacks -------------------------------------------------

void TwitterUploader::didReceiveData(URLSession&, URLSessionTask& task, std::string_view data) {
    std::lock_guard lock(mutex_);
    responses_[std::to_string(task.taskIdentifier())].append(data);
}

void TwitterUploader::didSendBodyData(URLSession&, URLSessionTask&, std::int64_t, std::int64_t totalBytesSent,
                                      std::int64_t) {
    if (const auto* state = std::get_if<Append>(&uploadState_)) {
        reportProgress(appendProgress(state->segment, chunkSize, totalBytesSent, fileSize_));
    }
}

void TwitterUploader::didBecomeInvalid(URLSession&, const std::optional<URLError>& error) {
    if (error) {
        finish(TwitterUploadResult::failure(*error));
    }
}

void TwitterUploader::didComplete(URLSession&, URLSessionTask& task, const std::optional<URLError>& error) {
    std::string body;
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        const auto found = responses_.find(std::to_string(task.taskIdentifier()));
        if (found != responses_.end()) {
            body = std::move(found->second);
            responses_.erase(found);
        }
    }
    const auto* append = std::get_if<Append>(&uploadState_);

    // 1. Transport error: a chunk may be resent; anything else ends the upload.
    if (error) {
        if (append == nullptr || append->retries >= maximumResends || error->code == URLError::cancelled) {
            systemLog("URLSession Error during send: " + error->localizedDescription() + " (" +
                      std::to_string(error->code) + ")");
            finish(TwitterUploadResult::failure(*error));
            return;
        }
        resend(*append);
        return;
    }

    // 2. The response, when the body parses.
    const JSON response = body.empty() ? JSON::invalid() : JSON::fromData(std::string_view(body));
    const bool present = response.kind() != JSON::Kind::invalid;
    const auto message = present ? serviceErrorMessage(response) : std::nullopt;
    const auto status = task.response() ? task.response()->statusCode : 0;

    // A chunk is resent, within the same limit as after a transport error,
    // when the server failed (any 5xx, whatever its body says) or answered an
    // error status that names no error of the service.
    if (append != nullptr && append->retries < maximumResends &&
        (status >= 500 || (status >= 400 && !message))) {
        resend(*append);
        return;
    }

    // 3. An error message of the service.
    if (message) {
        systemLog("Server Error during send:");
        systemLog(response.stringify("   ", 0));
        finish(TwitterUploadResult::failure(TwitterUploaderError::serverError(*message)));
        return;
    }

    // An HTTP error status without a message of the service.
    if (status >= 400) {
        const auto text = statusText(status);
        systemLog("Server Error during send:");
        systemLog(text);
        finish(TwitterUploadResult::failure(TwitterUploaderError::serverError(text)));
        return;
    }

    // 4. The next step.
    transition(response, present);
}

void TwitterUploader::resend(const Append& state) {
    const Append next{state.mediaId, state.segment, state.retries + 1};
    std::shared_ptr<URLSession> session;
    {
        std::lock_guard lock(mutex_);
        if (!cancelRequested_) {
            session = urlSession_;
            stepWaiting_ = session != nullptr;
        }
    }
    if (!session) {
        finishCancelled();
        return;
    }
    // The block holds the uploader until it has run.
    session->delegateQueue()->asyncAfter(resendDelay(next.retries),
                                         [self = shared_from_this(), next] { self->resendNow(next); });
    systemLog("Retrying segment " + std::to_string(state.segment));
}

void TwitterUploader::resendNow(const Append& state) {
    {
        std::lock_guard lock(mutex_);
        if (!stepWaiting_ || finished_) {
            return;  // cancelled while it waited
        }
        stepWaiting_ = false;
    }
    append(state.mediaId, state.segment, state.retries);
}

void TwitterUploader::transition(const JSON& response, bool present) {
    if (std::holds_alternative<NotStarted>(uploadState_)) {
        return;
    }
    if (std::holds_alternative<Init>(uploadState_)) {
        const auto mediaId = present ? response["media_id_string"].string() : std::nullopt;
        if (!mediaId) {
            finish(TwitterUploadResult::failure(TwitterUploaderError::unexpectedResponseFromServer()));
            return;
        }
        systemLog("Initialised. Sending segment 0");
        append(*mediaId, 0, 0);
        return;
    }
    if (const auto* state = std::get_if<Append>(&uploadState_)) {
        const auto current = *state;
        if (isLastSegment(current.segment, fileSize_)) {
            systemLog("Finalizing");
            finalize(current.mediaId);
        } else {
            systemLog("Sending segment " + std::to_string(current.segment + 1));
            append(current.mediaId, current.segment + 1, 0);
        }
        return;
    }
    if (const auto* state = std::get_if<Finalize>(&uploadState_)) {
        const auto mediaId = state->mediaId;
        const JSON& info = response["processing_info"];
        // Nothing to wait for, or (below) processing already done: two reasons to tweet at once.
        // NOLINTNEXTLINE(bugprone-branch-clone)
        if (!present || info.kind() != JSON::Kind::object) {
            tweet(*message_, mediaId);
        } else if (const auto seconds = checkAfterSeconds(info)) {
            scheduleStatusCheck(mediaId, *seconds);
        } else if (info["state"].string() == "succeeded") {
            tweet(*message_, mediaId);  // processed already: nothing to wait for
        } else if (auto message = info["error"]["message"].string()) {
            finish(TwitterUploadResult::failure(TwitterUploaderError::serverError(*message)));
        } else {
            finish(TwitterUploadResult::failure(TwitterUploaderError::unexpectedResponseFromServer()));
        }
        return;
    }
    if (const auto* state = std::get_if<Waiting>(&uploadState_)) {
        if (!present) {
            finish(TwitterUploadResult::failure(TwitterUploaderError::unexpectedResponseFromServer()));
            return;
        }
        processing(state->mediaId, response);
        return;
    }
    tweeted(response, present);
}

void TwitterUploader::processing(const std::string& mediaId, const JSON& response) {
    const JSON& info = response["processing_info"];
    if (const auto percent = progressPercent(info)) {
        reportProgress(processingProgress(*percent));
    }
    if (const auto seconds = checkAfterSeconds(info)) {
        scheduleStatusCheck(mediaId, *seconds);
        return;
    }
    if (const auto state = info["state"].string()) {
        if (*state == "succeeded") {
            tweet(*message_, mediaId);
        } else if (auto message = info["error"]["message"].string()) {
            finish(TwitterUploadResult::failure(TwitterUploaderError::serverError(*message)));
        } else {
            finish(TwitterUploadResult::failure(TwitterUploaderError::unexpectedResponseFromServer()));
        }
        return;
    }
    finish(TwitterUploadResult::failure(TwitterUploaderError::unexpectedResponseFromServer()));
}

void TwitterUploader::tweeted(const JSON& response, bool present) {
    reportProgress(tweetedProgress);
    std::optional<std::string> text;
    if (present) {
        text = response["extended_entities"]["media"][0]["expanded_url"].string();
        if (!text) {
            text = response["entities"]["urls"][0]["expanded_url"].string();
        }
    }
    if (text && !isUsableHTTPURL(*text)) {
        text.reset();
    }
    finish(TwitterUploadResult::mediaUrl(std::move(text)));
}

// ---- outcome --------------------------------------------------------------

void TwitterUploader::reportProgress(float value) {
    if (progressHandler_) {
        progressHandler_(value);
    }
}

void TwitterUploader::finishCancelled() {
    const auto error = URLError::make(URLError::cancelled);
    systemLog("URLSession Error during send: " + error.localizedDescription() + " (" +
              std::to_string(error.code) + ")");
    finish(TwitterUploadResult::failure(error));
}

void TwitterUploader::finish(const TwitterUploadResult& result) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        finished_ = true;
        stepWaiting_ = false;
    }
    // Every outcome lets go of the chunk bodies, their files and the session.
    cleanUp();
    if (completionHandler_) {
        completionHandler_(result.inStage(std::holds_alternative<Tweeted>(uploadState_)
                                              ? TwitterUploadResult::Stage::tweet
                                              : TwitterUploadResult::Stage::video));
    }
}

}  // namespace qf
