/*
 * Drives one chunked video upload: upload() reads the file size and sends INIT, and the state
 * machine (its handlers defined elsewhere) then calls append for each chunk, finalize,
 * scheduleStatusCheck and checkStatus while the service processes, and finally tweet. Each request
 * builder records the step in uploadState_ before its task starts, so the completion can tell
 * which request answered. Every task goes through start(), which refuses to resume once a
 * cancellation was asked for or the upload finished. mutex_ guards the session, the chunk lists
 * and the flags shared with cancelUpload() and the main queue; cleanUp() empties them.
 */
#include "accounts/twitter_uploader.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "accounts/multipart_body.h"
#include "api/core/twitter_url.h"
#include "api/core/url.h"
#include "platform/core/locations.h"
#include "platform/core/platform_error.h"
#include "platform/core/system_log.h"
#include "platform/core/uuid.h"

namespace qf {

namespace {

using namespace upload;

// Built once on first use and reused for every form request.
const std::string& formContentType() {
    static const std::string value = "application/x-www-form-urlencoded; charset=utf-8";
    return value;
}

std::string mediaUploadURL() { return baseURL(TwitterURL::upload) + "media/upload.json"; }
std::string statusUpdateURL() { return baseURL(TwitterURL::api) + "statuses/update.json"; }

}  // namespace

std::string_view appGroupIdentifier() { return applicationGroupIdentifier; }

// ---- creation -----------------------------------------------------------

std::shared_ptr<TwitterUploader> TwitterUploader::make(const std::shared_ptr<Chirp>& chirp, bool background) {
    // The uploader only works on an OAuth transport; anything else is a programming error.
    auto client = std::dynamic_pointer_cast<OAuthClient>(chirp->client());
    // A Chirp on any other client type cannot sign uploads, so this is rejected at once.
    if (!client) {
        throw std::logic_error("TwitterUploader needs a Chirp on an OAuthClient");
    }
    return make(std::move(client), background);
}

std::shared_ptr<TwitterUploader> TwitterUploader::make(std::shared_ptr<OAuthClient> client, bool background) {
    // Token is private, so only make() can call the constructor and every uploader is owned by a
    // shared_ptr, which shared_from_this() relies on.
    auto uploader = std::make_shared<TwitterUploader>(Token{}, std::move(client), background);
    URLSessionConfiguration configuration = URLSessionConfiguration::defaultConfiguration();
    // A background session is named by uniqueId_, and its shared container lets it read the chunk
    // files written to the application group.
    if (background) {
        configuration = URLSessionConfiguration::background(uploader->uniqueId_);
        configuration.sharedContainerIdentifier = std::string(appGroupIdentifier());
    }
    // No delegate queue: the session's own serial queue runs the callbacks.
    uploader->urlSession_ = URLSession::make(std::move(configuration), uploader, nullptr);
    return uploader;
}

// uniqueId_ also names the background session, so each uploader gets a fresh one.
TwitterUploader::TwitterUploader(Token, std::shared_ptr<OAuthClient> client, bool background)
    : client_(std::move(client)), background_(background), uniqueId_(globallyUniqueString()) {}

TwitterUploader::~TwitterUploader() = default;

// Returns a copy under the lock, since cleanUp() may clear the member from another thread.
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
    // These are set without the lock because no task of this upload has started yet.
    message_ = std::move(message);
    fileUrl_ = fileUrl;
    progressHandler_ = std::move(progressHandler);
    completionHandler_ = std::move(completionHandler);

    std::error_code error;
    // The error_code overload reports a missing or unreadable file instead of throwing.
    const auto size = std::filesystem::file_size(fileUrl, error);
    if (error) {
        // On the caller's thread; nothing was sent.
        finish(TwitterUploadResult::failure(TwitterUploaderError::unableToReadFileAttributes(
            PlatformError::fromErrorCode(error).localizedDescription)));
        return;
    }
    // fileSize_ is what INIT announces as total_bytes, and prepareChunks later reads exactly this
    // many bytes.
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
    bool waiting = false;
    {
        std::lock_guard lock(mutex_);
        // No session means the upload has already ended or was cleaned up.
        if (!urlSession_) {
            return;
        }
        session = urlSession_;
        // With this flag set, start() cancels every task it is handed instead of resuming it.
        cancelRequested_ = true;
        // Taking and clearing stepWaiting_ under the lock means either checkStatus or this call
        // owns the waiting step, never both.
        waiting = stepWaiting_;
        stepWaiting_ = false;
    }
    // Data tasks and upload tasks alike.
    for (const auto& task : session->allTasks()) {
        task->cancel();
    }
    // A waiting step has no task that could complete with the cancellation error, so the cancelled
    // end must be queued explicitly.
    if (waiting) {
        // No transfer runs while a step waits: end the upload on the delegate queue.
        session->delegateQueue()->async([self = shared_from_this()] { self->finishCancelled(); });
    }
}

bool TwitterUploader::tweetRequestSent() const {
    std::lock_guard lock(mutex_);
    return tweetSent_;
}

// The exponent is resend-1 clamped to 0..2: resend 1 gives 1 s, 2 gives 2 s, 3 gives 4 s; 0 still
// gives 1 s and 5 is capped at 4 s.
Duration TwitterUploader::resendDelay(std::int64_t resend) {
    return std::chrono::seconds(std::int64_t{1}
                                << std::clamp<std::int64_t>(resend - 1, 0, maximumResends - 1));
}

void TwitterUploader::cleanUp() {
    std::vector<std::filesystem::path> files;
    std::shared_ptr<URLSession> session;
    {
        // Everything is moved out under the lock and the files are removed afterwards, so the file
        // system is never touched while holding it.
        std::lock_guard lock(mutex_);
        responses_.clear();
        session = std::move(urlSession_);
        urlSession_.reset();
        files = std::move(chucksUrls_);
        chucksUrls_.clear();
        chucksData_.clear();
        chucksData_.shrink_to_fit();
    }
    for (const auto& file : files) {
        // A file that is already gone or cannot be removed is ignored.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
    }
    // The session is let go here, outside the lock.
}

// ---- request builders ---------------------------------------------------

void TwitterUploader::start(const std::shared_ptr<URLSessionTask>& task) {
    {
        std::lock_guard lock(mutex_);
        // The check and the resume share the lock with cancelUpload(), so no task is resumed after
        // a cancellation was asked for.
        if (!cancelRequested_ && !finished_) {
            // Latches true once the tweet's task resumes and never goes back.
            tweetSent_ = tweetSent_ || std::holds_alternative<Tweeted>(uploadState_);
            task->resume();
            return;
        }
    }
    // Cancelled meanwhile, from any thread (a STATUS check builds its request
    // on the main queue): the task completes with the cancellation error on
    // the session's queue, and the upload ends there.
    task->cancel();
}

void TwitterUploader::sendForm(HTTPMethodType method, const std::string& url, const Parameters& parameters,
                               UploadState state) {
    const auto authorization = client_->authorizationHeader(method, url, parameters, false);
    // Set before the task starts so its completion is matched to this step.
    uploadState_ = std::move(state);
    const bool inQuery = method == HTTPMethodType::GET;
    std::string encoded = urlEncodedQueryString(parameters);
    URLRequest request(inQuery ? urlAppendingQueryString(url, encoded) : url, std::string(rawValue(method)));
    request.setValue(authorization, "Authorization");
    request.setValue(formContentType(), "Content-Type");
    // Non-GET parameters travel as a form body with its byte length; GET ones went into the query
    // instead.
    if (!inQuery) {
        request.setValue(std::to_string(encoded.size()), "Content-Length");
        request.httpBody = std::move(encoded);
    }
    const auto session = urlSession();
    // The state has changed, but nothing is sent once cleanUp() has released the session.
    if (!session) {
        return;  // the upload has ended
    }
    start(session->dataTask(std::move(request)));
}

bool TwitterUploader::prepareChunks(const std::string& mediaId) {
    // The file is read once, chunk by chunk, and every chunk body is built
    // now; only the bodies stay (about the file's size in all). Exactly the
    // bytes INIT announced are read, so the chunks always add up to its
    // total_bytes: a file that has become shorter fails.
    std::ifstream in(*fileUrl_, std::ios::binary);
    // An empty file fails here too, since it would yield no chunk.
    if (!in || fileSize_ == 0) {
        finish(TwitterUploadResult::failure(TwitterUploaderError::unableToReadFile()));
        return false;
    }
    const auto total = static_cast<std::size_t>(fileSize_);
    const auto size = static_cast<std::size_t>(chunkSize);
    // In background mode a missing container fails at the first chunk with unableToWriteTempFile.
    const auto container = background_ ? applicationGroupContainer() : std::optional<std::filesystem::path>();
    std::vector<std::shared_ptr<const std::string>> bodies;
    std::vector<std::filesystem::path> files;
    bodies.reserve(background_ ? 0 : chunkCount(total, size));
    const ChunkReader read = [&in](char* into, std::size_t count) {
        return static_cast<bool>(in.read(into, static_cast<std::streamsize>(count)));
    };
    // For a 500,000-byte file the chunks start at 0, 209,715 and 419,430; the last is min(209,715,
    // 80,570) = 80,570 bytes, three chunks in all.
    for (std::size_t index = 0; index * size < total; ++index) {
        // The file's bytes go straight into their body.
        auto body = appendRequestBody(mediaId, index, std::min(size, total - index * size), read);
        // No body means the read came up short, for example because the file shrank after INIT.
        if (!body) {
            {
                // cleanUp, through finish, removes the files written so far.
                std::lock_guard lock(mutex_);
                // Storing the partial file list lets cleanUp() remove them when finish() runs.
                chucksUrls_ = std::move(files);
            }
            finish(TwitterUploadResult::failure(TwitterUploaderError::unableToReadFile()));
            return false;
        }
        if (!background_) {
            bodies.push_back(std::make_shared<const std::string>(std::move(*body)));
            continue;
        }
        bool written = false;
        if (container) {
            const auto file = *container / UUID().uuidString();
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            out.write(body->data(), static_cast<std::streamsize>(body->size()));
            out.close();
            // The stream state is checked after close() so a failed flush also counts as
            // unwritten.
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
    // Only a complete preparation is stored; foreground leaves the file list empty and background
    // the body list.
    std::lock_guard lock(mutex_);
    chucksData_ = std::move(bodies);
    chucksUrls_ = std::move(files);
    return true;
}

void TwitterUploader::append(const std::string& mediaId, std::int64_t segment, std::int64_t retries) {
    // Chunks are built only for the first send of segment 0; later segments and resends reuse
    // them.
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
        // Background sessions upload from the chunk's file, foreground ones from its shared
        // in-memory body.
        const auto index = static_cast<std::size_t>(segment);
        task = background_ ? urlSession_->uploadTask(std::move(request), chucksUrls_.at(index))
                           : urlSession_->uploadTask(std::move(request), chucksData_.at(index));
    }
    start(task);
}

void TwitterUploader::finalize(const std::string& mediaId) {
    sendForm(HTTPMethodType::POST, mediaUploadURL(),
             Parameters{{"command", std::string("FINALIZE")}, {"media_id", mediaId}}, Finalize{mediaId});
}

void TwitterUploader::scheduleStatusCheck(const std::string& mediaId, std::int64_t seconds) {
    bool cancelled = false;
    {
        std::lock_guard lock(mutex_);
        // When a cancellation already came, the upload ends now; otherwise marking the step as
        // waiting lets cancelUpload() end it.
        cancelled = cancelRequested_;
        stepWaiting_ = !cancelled;
    }
    if (cancelled) {
        finishCancelled();
        return;
    }
    // The block holds the uploader until it has run.
    DispatchQueue::main()->asyncAfter(std::chrono::seconds(seconds),
                                      [self = shared_from_this(), mediaId] { self->checkStatus(mediaId); });
    // Logged after the delayed call is queued.
    systemLog("Needs status check after " + std::to_string(seconds) + " seconds");
}

void TwitterUploader::checkStatus(const std::string& mediaId) {
    {
        std::lock_guard lock(mutex_);
        // cancelUpload() clears stepWaiting_, so a check whose wait was cancelled, or one after
        // the upload finished, sends nothing.
        if (!stepWaiting_ || finished_) {
            return;  // cancelled while it waited
        }
        stepWaiting_ = false;
    }
    // A GET, so sendForm puts command and media_id in the query string.
    sendForm(HTTPMethodType::GET, mediaUploadURL(),
             Parameters{{"command", std::string("STATUS")}, {"media_id", mediaId}}, Waiting{mediaId});
}

void TwitterUploader::tweet(const std::string& message, const std::string& mediaId) {
    // The Tweeted state is what makes start() latch tweetSent_ when this request resumes.
    sendForm(HTTPMethodType::POST, statusUpdateURL(), Parameters{{"status", message}, {"media_ids", mediaId}},
             Tweeted{});
}

}  // namespace qf
