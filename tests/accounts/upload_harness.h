#pragma once

// Runs one upload against the loopback fake media service and records what
// the uploader reported: its system-log lines and progress values in the
// order they happened, and every completion.

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "accounts/twitter_uploader.h"
#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"
#include "support/manual_clock_scope.h"
#include "support/media_upload/fake_media_service.h"
#include "upload_movie.h"

namespace qf::test {

inline constexpr const char* testConsumerKey = "QfTestConsumerKey00000000";
inline constexpr const char* testConsumerSecret = "QfTestConsumerSecret000000000000000000000000000000";
inline constexpr const char* testToken = "1234-QfTestAccessToken";
inline constexpr const char* testTokenSecret = "QfTestAccessTokenSecret";

// The uploader's APPEND size, and the media address the fake service's
// tweet answer carries.
inline constexpr std::size_t chunk = 209'715;
inline const std::string mediaUrl = "https://twitter.com/quillframe/status/1149868020346556416/video/1";

// One processing state of the fake service's FINALIZE or STATUS answers.
ProcessingStep step(std::string state, std::optional<long long> after, std::optional<long long> percent,
                    std::optional<std::string> message = std::nullopt);

// A recorded service response from tests/data/responses.
std::string recorded(const std::string& file);

struct UploadEvent {
    bool isLog = false;
    std::string line;
    float progress = 0;
};

class UploadRecorder {
public:
    void log(std::string_view line);
    void progress(float value);
    void complete(const TwitterUploadResult& result);

    std::vector<UploadEvent> events() const;
    std::vector<std::string> logLines() const;
    // Progress values reported after the log line `line` (all when absent).
    std::vector<float> progressAfter(const std::string& line) const;
    std::vector<float> progressValues() const;
    int completions() const { return completions_; }
    // Whether a completion ran on the main thread.
    bool completedOnMainThread() const { return completedOnMainThread_; }
    std::optional<TwitterUploadResult> result() const;
    std::size_t linesStartingWith(const std::string& prefix) const;

private:
    mutable std::mutex mutex_;
    std::vector<UploadEvent> events_;
    std::optional<TwitterUploadResult> result_;
    std::atomic<int> completions_{0};
    std::atomic<bool> completedOnMainThread_{false};
};

class UploadHarness {
public:
    explicit UploadHarness(MediaUploadScript script = {}, bool background = false);
    ~UploadHarness();

    FakeMediaService& fake() { return fake_; }
    UploadRecorder& recorder() { return recorder_; }
    const std::shared_ptr<TwitterUploader>& uploader() const { return uploader_; }
    // The client that signs the uploader's requests.
    OAuthClient& client() { return *client_; }
    ManualClock& clock() { return *clock_.clock; }
    // The harness checks, as it goes, that the fake service saw no protocol
    // violation; a case that provokes one on purpose turns this off.
    void allowProtocolViolations() { checkViolations_ = false; }

    void start(const std::filesystem::path& file, const std::string& message);
    // Drains the main queue until the upload completes, moving the manual
    // clock past each scheduled STATUS check and each wait before a chunk's
    // resend. onCheck runs (main thread) each
    // time a check has been scheduled, before the clock moves. False when the
    // upload did not complete (30 s of real time per step at most).
    bool runToCompletion(const std::function<void(std::size_t checkNumber)>& onCheck = {});
    // Runs what the main queue holds now, and a moment of delegate work.
    void settle();

private:
    ManualClockScope clock_;  // first in, last out: the clock outlives the upload
    FakeMediaService fake_;
    UploadRecorder recorder_;
    ScopedSystemLogSink logSink_;
    std::shared_ptr<OAuthClient> client_;
    std::shared_ptr<TwitterUploader> uploader_;
    bool checkViolations_ = true;
};

}  // namespace qf::test
