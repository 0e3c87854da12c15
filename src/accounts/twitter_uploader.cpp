#include "accounts/twitter_uploader.h"

#include <cmath>
#include <fstream>
#include <system_error>

#include "accounts/multipart_body.h"
#include "accounts/upload_progress.h"
#include "api/core/http_request.h"
#include "api/core/twitter_url.h"
#include "api/core/url.h"
#include "platform/core/locations.h"
#include "platform/core/platform_error.h"
#include "platform/core/system_log.h"
#include "platform/core/uuid.h"

namespace qf {

namespace {

using namespace upload;

const std::string& formContentType() {
    static const std::string value = "application/x-www-form-urlencoded; charset=utf-8";
    return value;
}

std::string mediaUploadURL() { return baseURL(TwitterURL::upload) + "media/upload.json"; }
std::string statusUpdateURL() { return baseURL(TwitterURL::api) + "statuses/update.json"; }

// The longest delay the scheduler accepts, in whole seconds.
constexpr std::int64_t maxCheckAfterSeconds = INT64_MAX / 1'000'000'000;

// "check_after_secs" as a usable delay; a value that is not a finite number
// within 0 ... maxCheckAfterSeconds counts as absent.
std::optional<std::int64_t> checkAfterSeconds(const JSON& processingInfo) {
    const auto value = processingInfo["check_after_secs"].integer();
    if (!value || *value < 0 || *value > maxCheckAfterSeconds) {
        return std::nullopt;
    }
    return value;
}

// "progress_percent" as a whole percent from 0 to 100, or absent.
std::optional<std::int64_t> progressPercent(const JSON& processingInfo) {
    const auto value = processingInfo["progress_percent"].integer();
    if (!value || *value < 0 || *value > 100) {
        return std::nullopt;
    }
    return value;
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

std::string_view appGroupIdentifier() { return applicationGroupIdentifier; }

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

// ---- creation -----------------------------------------------------------

std::shared_ptr<TwitterUploader> TwitterUploader::make(std::shared_ptr<Chirp> chirp, bool background) {
    // The uploader only works on an OAuth transport; anything else is a programming error.
    auto client = std::dynamic_pointer_cast<OAuthClient>(chirp->client());
    if (!client) {
        throw std::logic_error("TwitterUploader needs a Chirp on an OAuthClient");
    }
    return make(std::move(client), background);
}

std::shared_ptr<TwitterUploader> TwitterUploader::make(std::shared_ptr<OAuthClient> client,
                                                       bool background) {
    auto uploader = std::make_shared<TwitterUploader>(Token{}, std::move(client), background);
    URLSessionConfiguration configuration = URLSessionConfiguration::defaultConfiguration();
    if (background) {
        configuration = URLSessionConfiguration::background(uploader->uniqueId_);
        configuration.sharedContainerIdentifier = std::string(appGroupIdentifier());
    }
    // No delegate queue: the session's own serial queue runs the callbacks.
    uploader->urlSession_ = URLSession::make(std::move(configuration), uploader, nullptr);
    return uploader;
}

TwitterUploader::TwitterUploader(Token, std::shared_ptr<OAuthClient> client, bool background)
    : client_(std::move(client)), background_(background), uniqueId_(globallyUniqueString()) {}

TwitterUploader::~TwitterUploader() = default;

std::shared_ptr<URLSession> TwitterUploader::urlSession() const {
    std::lock_guard lock(mutex_);
    return urlSession_;
}

std::vector<std::filesystem::path> TwitterUploader::chunkFiles() const {
    std::lock_guard lock(mutex_);
    return chucksUrls_;
}

std::size_t TwitterUploader::chunkBodiesHeld() const {
    std::lock_guard lock(mutex_);
    return chucksData_.size();
}

// ---- public operations --------------------------------------------------

void TwitterUploader::upload(const std::filesystem::path& fileUrl, std::string message,
                             ProgressHandler progressHandler, CompletionHandler completionHandler) {
    message_ = std::move(message);
    fileUrl_ = fileUrl;
    progressHandler_ = std::move(progressHandler);
    completionHandler_ = std::move(completionHandler);

    std::error_code error;
    const auto size = std::filesystem::file_size(fileUrl, error);
    if (error) {
        // On the caller's thread; nothing was sent.
        finish(TwitterUploadResult::failure(
            TwitterUploaderError::unableToReadFileAttributes(PlatformError::fromErrorCode(error).localizedDescription)));
        return;
    }
    fileSize_ = size;
    sendForm(HTTPMethodType::POST, mediaUploadURL(),
             Parameters{{"command", std::string("INIT")},
                        {"media_category", std::string("amplify_video")},
                        {"media_type", std::string("video/mp4")},
                        {"total_bytes", std::to_string(fileSize_)}},
             Init{});
}

void TwitterUploader::cancelUpload() {
    std::shared_ptr<URLSession> session;
    bool pendingCheck = false;
    {
        std::lock_guard lock(mutex_);
        if (!urlSession_) {
            return;
        }
        session = urlSession_;
        cancelRequested_ = true;
        pendingCheck = statusCheckPending_;
        statusCheckPending_ = false;
    }
    // Data tasks and upload tasks alike.
    for (const auto& task : session->allTasks()) {
        task->cancel();
    }
    if (pendingCheck) {
        // No transfer runs while a check waits: end the upload on the delegate queue.
        session->delegateQueue()->async([self = shared_from_this()] { self->finishCancelled(); });
    }
}

void TwitterUploader::cleanUp() {
    std::vector<std::filesystem::path> files;
    std::shared_ptr<URLSession> session;
    {
        std::lock_guard lock(mutex_);
        tasks_.clear();
        responses_.clear();
        session = std::move(urlSession_);
        urlSession_.reset();
        files = std::move(chucksUrls_);
        chucksUrls_.clear();
        chucksData_.clear();
        chucksData_.shrink_to_fit();
    }
    for (const auto& file : files) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    // The session is let go here, outside the lock.
}

// ---- request builders ---------------------------------------------------

void TwitterUploader::start(std::shared_ptr<URLSessionTask> task) {
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        if (cancelRequested_ || finished_) {
            cancelled = !finished_;
        } else {
            tasks_.push_back(task);
            task->resume();
            return;
        }
    }
    if (cancelled) {
        finishCancelled();
    }
}

void TwitterUploader::sendForm(HTTPMethodType method, const std::string& url,
                               const Parameters& parameters, UploadState state) {
    const auto authorization = client_->authorizationHeader(method, url, parameters, false);
    uploadState_ = std::move(state);
    URLRequest request(url, std::string(rawValue(method)));
    request.setValue(authorization, "Authorization");
    request.setValue(formContentType(), "Content-Type");
    std::string body = urlEncodedQueryString(parameters);
    request.setValue(std::to_string(body.size()), "Content-Length");
    request.httpBody = std::move(body);
    const auto session = urlSession();
    if (!session) {
        return;  // the upload has ended
    }
    start(session->dataTask(std::move(request)));
}

bool TwitterUploader::prepareChunks(const std::string& mediaId) {
    // The file is read once, chunk by chunk, and every chunk body is built
    // now; only the bodies stay (about the file's size in all).
    std::ifstream in(*fileUrl_, std::ios::binary | std::ios::ate);
    const auto end = in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff(-1);
    if (end <= 0) {
        finish(TwitterUploadResult::failure(TwitterUploaderError::unableToReadFile()));
        return false;
    }
    in.seekg(0);
    const auto total = static_cast<std::size_t>(end);
    const auto size = static_cast<std::size_t>(chunkSize);
    const auto container = background_ ? applicationGroupContainer() : std::optional<std::filesystem::path>();
    std::vector<std::string> bodies;
    std::vector<std::filesystem::path> files;
    bodies.reserve(background_ ? 0 : chunkCount(total, size));
    std::string chunk;
    for (std::size_t index = 0; index * size < total; ++index) {
        chunk.resize(std::min(size, total - index * size));
        if (!in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()))) {
            {
                // cleanUp, through finish, removes the files written so far.
                std::lock_guard lock(mutex_);
                chucksUrls_ = std::move(files);
            }
            finish(TwitterUploadResult::failure(TwitterUploaderError::unableToReadFile()));
            return false;
        }
        auto body = appendRequestBody(mediaId, index, chunk);
        if (!background_) {
            bodies.push_back(std::move(body));
            continue;
        }
        bool written = false;
        if (container) {
            const auto file = *container / UUID().uuidString();
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(body.data(), static_cast<std::streamsize>(body.size()));
            out.close();
            written = static_cast<bool>(out);
            files.push_back(file);  // removed by cleanUp even when half-written
        }
        if (!written) {
            {
                std::lock_guard lock(mutex_);
                chucksUrls_ = std::move(files);
            }
            finish(TwitterUploadResult::failure(TwitterUploaderError::unableToWriteTempFile()));
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    chucksData_ = std::move(bodies);
    chucksUrls_ = std::move(files);
    chucks_ = static_cast<std::int64_t>(background_ ? chucksUrls_.size() : chucksData_.size());
    return true;
}

void TwitterUploader::append(const std::string& mediaId, std::int64_t segment, std::int64_t retries) {
    if (segment == 0 && retries == 0 && !prepareChunks(mediaId)) {
        return;
    }
    const auto url = mediaUploadURL();
    const auto authorization = client_->authorizationHeader(HTTPMethodType::POST, url, {}, true);
    uploadState_ = Append{mediaId, segment, retries};
    URLRequest request(url, "POST");
    request.setValue(authorization, "Authorization");
    request.setValue("multipart/form-data; boundary=" + std::string(uploadBoundary), "Content-Type");
    std::shared_ptr<URLSessionTask> task;
    {
        std::lock_guard lock(mutex_);
        if (!urlSession_) {
            return;
        }
        const auto index = static_cast<std::size_t>(segment);
        task = background_ ? urlSession_->uploadTask(std::move(request), chucksUrls_.at(index))
                           : urlSession_->uploadTask(std::move(request), chucksData_.at(index));
    }
    start(std::move(task));
}

void TwitterUploader::finalize(const std::string& mediaId) {
    sendForm(HTTPMethodType::POST, mediaUploadURL(),
             Parameters{{"command", std::string("FINALIZE")}, {"media_id", mediaId}},
             Finalize{mediaId});
}

void TwitterUploader::scheduleStatusCheck(const std::string& mediaId, std::int64_t seconds) {
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        cancelled = cancelRequested_;
        statusCheckPending_ = !cancelled;
    }
    if (cancelled) {
        finishCancelled();
        return;
    }
    // The block holds the uploader until it has run.
    DispatchQueue::main()->asyncAfter(std::chrono::seconds(seconds),
                                      [self = shared_from_this(), mediaId] { self->checkStatus(mediaId); });
    systemLog("Needs status check after " + std::to_string(seconds) + " seconds");
}

void TwitterUploader::checkStatus(const std::string& mediaId) {
    {
        std::lock_guard lock(mutex_);
        if (!statusCheckPending_ || finished_) {
            return;  // cancelled while it waited
        }
        statusCheckPending_ = false;
    }
    const Parameters parameters{{"command", std::string("STATUS")}, {"media_id", mediaId}};
    const auto url = mediaUploadURL();
    const auto authorization = client_->authorizationHeader(HTTPMethodType::GET, url, parameters, false);
    uploadState_ = Waiting{mediaId};
    URLRequest request(urlAppendingQueryString(url, urlEncodedQueryString(parameters)), "GET");
    request.setValue(authorization, "Authorization");
    request.setValue(formContentType(), "Content-Type");
    const auto session = urlSession();
    if (!session) {
        return;
    }
    start(session->dataTask(std::move(request)));
}

void TwitterUploader::tweet(const std::string& message, const std::string& mediaId) {
    sendForm(HTTPMethodType::POST, statusUpdateURL(),
             Parameters{{"status", message}, {"media_ids", mediaId}}, Tweeted{});
}

// ---- delegate callbacks -------------------------------------------------

void TwitterUploader::didReceiveData(URLSession&, URLSessionTask& task, std::string_view data) {
    std::lock_guard lock(mutex_);
    responses_[std::to_string(task.taskIdentifier())].append(data);
}

void TwitterUploader::didSendBodyData(URLSession&, URLSessionTask&, std::int64_t,
                                      std::int64_t totalBytesSent, std::int64_t) {
    if (const auto* state = std::get_if<Append>(&uploadState_)) {
        reportProgress(appendProgress(state->segment, chunkSize, totalBytesSent, fileSize_));
    }
}

void TwitterUploader::didBecomeInvalid(URLSession&, const std::optional<URLError>& error) {
    if (error) {
        finish(TwitterUploadResult::failure(*error));
    }
}

void TwitterUploader::didComplete(URLSession&, URLSessionTask& task,
                                  const std::optional<URLError>& error) {
    std::string body;
    {
        std::lock_guard lock(mutex_);
        // A finished task lets go of its request body.
        std::erase_if(tasks_, [&task](const auto& started) { return started.get() == &task; });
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
        if (append == nullptr || append->retries > 2 || error->code == URLError::cancelled) {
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

    // 3. An error message of the service.
    if (present) {
        if (auto message = serviceErrorMessage(response)) {
            systemLog("Server Error during send:");
            systemLog(response.stringify("   ", 0));
            finish(TwitterUploadResult::failure(TwitterUploaderError::serverError(*message)));
            return;
        }
    }

    // An HTTP error status without a message of the service.
    const auto status = task.response() ? task.response()->statusCode : 0;
    if (status >= 400) {
        if (append != nullptr && append->retries <= 2) {
            resend(*append);
            return;
        }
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
    systemLog("Retrying segment " + std::to_string(state.segment));
    append(state.mediaId, state.segment, state.retries + 1);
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
        if (current.segment == chucks_ - 1) {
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
        if (!present || info.kind() != JSON::Kind::object) {
            tweet(*message_, mediaId);
        } else if (const auto seconds = checkAfterSeconds(info)) {
            scheduleStatusCheck(mediaId, *seconds);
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
    cleanUp();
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

void TwitterUploader::finish(TwitterUploadResult result) {
    {
        std::lock_guard lock(mutex_);
        if (finished_) {
            return;
        }
        finished_ = true;
        statusCheckPending_ = false;
    }
    // Every outcome lets go of the chunk bodies, their files and the session.
    cleanUp();
    if (completionHandler_) {
        completionHandler_(result);
    }
}

}  // namespace qf
