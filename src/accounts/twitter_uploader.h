#pragma once

// TwitterUploader posts one prepared MPEG-4 file with the service's chunked
// media upload (INIT, one APPEND per chunk, FINALIZE, STATUS polls) and then
// the tweet that carries it. It signs its own requests with the OAuthClient's
// header builder and runs them on a URL session of its own, as that session's
// delegate. A chunk that failed is sent again after a wait that doubles from
// 1 s (up to three times). One uploader performs one upload.
//
// Threads: upload() runs on the caller's thread; the session's delegate queue
// runs the transfer callbacks, the state machine, the resends, and the
// progress and completion handlers (the caller hops to the main queue for the
// interface); STATUS requests start on the main queue from a delayed call.
// cancelUpload() and tweetRequestSent() may be called from any thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/twitter_upload_result.h"
#include "accounts/upload_state.h"
#include "api/core/chirp.h"
#include "api/core/http_method.h"
#include "api/core/json.h"
#include "api/core/oauth_client.h"
#include "api/core/parameters.h"
#include "platform/core/net/url_session.h"

namespace qf {

// The application group whose shared container holds the background mode's
// chunk files (and the shell's shared files).
std::string_view appGroupIdentifier();

class TwitterUploader final : public URLSessionDelegate,
                              public std::enable_shared_from_this<TwitterUploader> {
    struct Token {};

public:
    using ProgressHandler = std::function<void(float)>;
    // Called at most once per upload.
    using CompletionHandler = std::function<void(const TwitterUploadResult&)>;

    // Bytes of video per APPEND.
    static constexpr std::int64_t chunkSize = 209'715;
    // A chunk is sent again at most this many times.
    static constexpr std::int64_t maximumResends = 3;
    // The wait before a chunk's resend (1, 2 or 3): 1 s, 2 s, 4 s. Read on
    // the dispatch clock.
    static Duration resendDelay(std::int64_t resend);

    // chirp's client must be an OAuthClient. background: chunk bodies go to
    // files in the application group's container and upload from there.
    static std::shared_ptr<TwitterUploader> make(const std::shared_ptr<Chirp>& chirp,
                                                 bool background = false);
    static std::shared_ptr<TwitterUploader> make(std::shared_ptr<OAuthClient> client,
                                                 bool background = false);

    TwitterUploader(Token, std::shared_ptr<OAuthClient> client, bool background);
    ~TwitterUploader() override;
    TwitterUploader(const TwitterUploader&) = delete;
    TwitterUploader& operator=(const TwitterUploader&) = delete;

    // Starts the upload of fileUrl with the tweet text message.
    void upload(const std::filesystem::path& fileUrl, std::string message, ProgressHandler progressHandler,
                CompletionHandler completionHandler);

    // Cancels the running transfers, and a STATUS check or a resend that
    // waits for its time: the upload then ends with URLError::cancelled and
    // posts nothing more. Any thread; the completion still runs on the
    // session's delegate queue.
    void cancelUpload();

    // Whether the tweet's request has gone out. After cancelUpload() the
    // answer is final: no request starts once a cancellation is asked for.
    bool tweetRequestSent() const;

    // Lets go of what the upload holds: responses, the session (and with it
    // its tasks), the chunk bodies and their files. Harmless to repeat.
    void cleanUp();

    bool background() const { return background_; }
    const std::string& uniqueId() const { return uniqueId_; }
    // The session, until the upload has ended.
    std::shared_ptr<URLSession> urlSession() const;
    // The chunk files of the background mode (empty in foreground mode).
    std::vector<std::filesystem::path> chunkFiles() const;
    // Chunk bodies held in memory (foreground mode).
    std::size_t chunkBodiesHeld() const;

    // URLSessionDelegate; on the session's delegate queue.
    void didReceiveData(URLSession& session, URLSessionTask& task, std::string_view data) override;
    void didSendBodyData(URLSession& session, URLSessionTask& task, std::int64_t bytesSent,
                         std::int64_t totalBytesSent, std::int64_t totalBytesExpectedToSend) override;
    void didComplete(URLSession& session, URLSessionTask& task,
                     const std::optional<URLError>& error) override;
    void didBecomeInvalid(URLSession& session, const std::optional<URLError>& error) override;

private:
    // Request builders; each sets uploadState_ before its request starts.
    // sendForm puts the parameters of a GET in the query, of any other
    // method in a form body.
    void append(const std::string& mediaId, std::int64_t segment, std::int64_t retries);
    void finalize(const std::string& mediaId);
    void scheduleStatusCheck(const std::string& mediaId, std::int64_t seconds);
    void checkStatus(const std::string& mediaId);
    void tweet(const std::string& message, const std::string& mediaId);
    void sendForm(HTTPMethodType method, const std::string& url, const Parameters& parameters,
                  upload::UploadState state);
    bool prepareChunks(const std::string& mediaId);
    void start(const std::shared_ptr<URLSessionTask>& task);

    // The state machine's steps after a completion.
    void transition(const JSON& response, bool responsePresent);
    void processing(const std::string& mediaId, const JSON& response);
    void tweeted(const JSON& response, bool responsePresent);
    // Sends the chunk of state again once its wait has passed.
    void resend(const upload::Append& state);
    void resendNow(const upload::Append& state);

    // Ends the upload once: releases what it holds, then calls the completion.
    void finish(const TwitterUploadResult& result);
    void finishCancelled();
    void reportProgress(float value);

    const std::shared_ptr<OAuthClient> client_;
    const bool background_;
    const std::string uniqueId_;

    // Set by upload(), read by the state machine.
    std::optional<std::string> message_;
    std::optional<std::filesystem::path> fileUrl_;
    ProgressHandler progressHandler_;
    CompletionHandler completionHandler_;
    std::uint64_t fileSize_ = 0;

    // Delegate-queue state.
    std::map<std::string, std::string> responses_;
    std::vector<std::shared_ptr<const std::string>> chucksData_;  // shared with the upload tasks
    std::vector<std::filesystem::path> chucksUrls_;
    upload::UploadState uploadState_ = upload::NotStarted{};

    // Shared with cancelUpload() and the main queue.
    mutable std::mutex mutex_;
    std::shared_ptr<URLSession> urlSession_;
    bool cancelRequested_ = false;
    // A STATUS check or a chunk's resend waits for its time; no task runs.
    bool stepWaiting_ = false;
    bool tweetSent_ = false;
    bool finished_ = false;
};

}  // namespace qf
