#pragma once

// What one upload ends with: the media address of the posted tweet (or none
// when the answer named none), the uploader's own error, or the session's
// transport error unchanged (a cancelled upload ends with URLError::cancelled,
// code -999). A failure also tells how far the upload had got: the video
// (INIT to the last STATUS check) or the tweet's own request.

#include <optional>
#include <string>
#include <variant>

#include "accounts/twitter_uploader_error.h"
#include "platform/core/net/url_error.h"

namespace qf {

class TwitterUploadResult {
public:
    static TwitterUploadResult mediaUrl(std::optional<std::string> url) {
        return TwitterUploadResult(Storage(std::in_place_index<0>, std::move(url)));
    }
    static TwitterUploadResult failure(TwitterUploaderError error) {
        return TwitterUploadResult(Storage(std::in_place_index<1>, std::move(error)));
    }
    static TwitterUploadResult failure(URLError error) {
        return TwitterUploadResult(Storage(std::in_place_index<2>, std::move(error)));
    }

    bool succeeded() const { return storage_.index() == 0; }
    // The media address; only when succeeded().
    const std::optional<std::string>& url() const { return std::get<0>(storage_); }
    // The failure of its own kind, or null.
    const TwitterUploaderError* uploaderError() const { return std::get_if<1>(&storage_); }
    const URLError* transportError() const { return std::get_if<2>(&storage_); }
    bool isCancelled() const {
        return transportError() != nullptr && transportError()->code == URLError::cancelled;
    }

    enum class Stage { video, tweet };
    // The request a failure ended: one of the video's, or the tweet's.
    Stage stage() const { return stage_; }
    TwitterUploadResult inStage(Stage stage) const {
        TwitterUploadResult result = *this;
        result.stage_ = stage;
        return result;
    }
    // The tweet's request went out and its answer never came: the connection
    // was lost, the request timed out, or it was cancelled in flight. The
    // service may have posted the tweet all the same.
    bool tweetMayBePosted() const {
        const URLError* error = transportError();
        return stage_ == Stage::tweet && error != nullptr &&
               (error->code == URLError::networkConnectionLost || error->code == URLError::timedOut ||
                error->code == URLError::cancelled);
    }

    // For logs and tests: "url <text>", "no url", or the error's description.
    std::string description() const;

private:
    using Storage = std::variant<std::optional<std::string>, TwitterUploaderError, URLError>;
    explicit TwitterUploadResult(Storage storage) : storage_(std::move(storage)) {}
    Storage storage_;
    Stage stage_ = Stage::video;
};

}  // namespace qf
