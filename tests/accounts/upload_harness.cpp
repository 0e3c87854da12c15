/*
 * Test helpers for the uploader tests. `step` builds the processing answers a script plays back,
 * and `recorded` loads stored responses. `UploadRecorder` keeps log lines and progress values in
 * one ordered event list under a mutex, and stores the first completion result. `UploadHarness`
 * registers test credentials with the fake service, builds an OAuth client and an uploader on it,
 * and routes the uploader's callbacks into the recorder. `runToCompletion` then drives the run
 * loop and advances the fake clock through each wait the log announces, until the upload
 * completes.
 */
#include "upload_harness.h"

#include <gtest/gtest.h>

#include "api/core/oauth_client.h"
#include "support/media_upload/upload_waits.h"
#include "support/temp_home.h"

namespace qf::test {

// Any of the optional fields left as nullopt stays unset in the step, so a script can leave out
// the check delay, the percentage or the error message.
ProcessingStep step(std::string state, std::optional<long long> after, std::optional<long long> percent,
                    std::optional<std::string> message) {
    ProcessingStep s;
    s.state = std::move(state);
    s.checkAfterSecs = after;
    s.progressPercent = percent;
    s.errorMessage = std::move(message);
    return s;
}

// Reads the stored response of that name from the "responses" folder under the test data
// directory.
std::string recorded(const std::string& file) { return readFile(testDataDir() / "responses" / file); }

void UploadRecorder::log(std::string_view line) {
    std::lock_guard lock(mutex_);
    events_.push_back({true, std::string(line), 0});
}

void UploadRecorder::progress(float value) {
    std::lock_guard lock(mutex_);
    events_.push_back({false, {}, value});
}

// Only the first result is kept, but every call is counted. A second completion shows up in
// `completions()` without overwriting what the first one reported.
void UploadRecorder::complete(const TwitterUploadResult& result) {
    std::lock_guard lock(mutex_);
    if (!result_) {
        result_ = result;
    }
    if (isMainThread()) {
        completedOnMainThread_ = true;
    }
    ++completions_;
}

std::vector<UploadEvent> UploadRecorder::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

// Works on the snapshot `events()` copies under the lock, so the filtering itself runs unlocked.
std::vector<std::string> UploadRecorder::logLines() const {
    std::vector<std::string> lines;
    for (const auto& event : events()) {
        if (event.isLog) {
            lines.push_back(event.line);
        }
    }
    return lines;
}

// Collects every progress value that follows the first log line equal to `line`, including values
// after later log lines. If `line` was never logged, the result is empty.
std::vector<float> UploadRecorder::progressAfter(const std::string& line) const {
    std::vector<float> values;
    bool seen = false;
    for (const auto& event : events()) {
        if (event.isLog && event.line == line) {
            seen = true;
        } else if (!event.isLog && seen) {
            values.push_back(event.progress);
        }
    }
    return values;
}

std::vector<float> UploadRecorder::progressValues() const {
    std::vector<float> values;
    for (const auto& event : events()) {
        if (!event.isLog) {
            values.push_back(event.progress);
        }
    }
    return values;
}

std::optional<TwitterUploadResult> UploadRecorder::result() const {
    std::lock_guard lock(mutex_);
    return result_;
}

// Counts matches over a fresh snapshot on each call, so a polling loop sees lines logged since its
// last call.
std::size_t UploadRecorder::linesStartingWith(const std::string& prefix) const {
    std::size_t count = 0;
    for (const auto& line : logLines()) {
        count += line.starts_with(prefix) ? 1 : 0;
    }
    return count;
}

// The same four test credentials are registered with the fake service and given to the client. The
// `background` flag only passes through to `TwitterUploader::make`.
UploadHarness::UploadHarness(MediaUploadScript script, bool background)
    : fake_(std::move(script)), logSink_([this](std::string_view line) { recorder_.log(line); }) {
    fake_.service().addConsumer(testConsumerKey, testConsumerSecret);
    fake_.service().addToken(testToken, testTokenSecret);
    client_ = std::make_shared<OAuthClient>(testConsumerKey, testConsumerSecret, testToken, testTokenSecret);
    uploader_ = TwitterUploader::make(client_, background);
}

// Stops the backend first so no held request waits on the test. It then drains the main queue and
// drops the uploader, and checks protocol violations last.
UploadHarness::~UploadHarness() {
    fake_.backend().stop();
    settle();
    uploader_.reset();
    if (checkViolations_) {
        EXPECT_EQ(fake_.backend().violations(), std::vector<std::string>{}) << "protocol violations";
    }
}

void UploadHarness::start(const std::filesystem::path& file, const std::string& message) {
    uploader_->upload(
        file, message, [this](float value) { recorder_.progress(value); },
        [this](const TwitterUploadResult& result) { recorder_.complete(result); });
}

// Each pass runs the loop for up to 30 seconds until a completion or a newly logged wait.
// `linesSeen` survives passes so each line is parsed once, and the scan stops at the first wait so
// later lines wait for the next pass. `onCheck` gets the 1-based count of status-check lines. A
// timeout returns false and a completion returns true; otherwise the fake clock moves by the
// announced wait and the loop goes on.
bool UploadHarness::runToCompletion(const std::function<void(std::size_t)>& onCheck) {
    const std::string statusCheck = "Needs status check after ";
    UploadWaits waits;
    std::size_t linesSeen = 0;
    std::size_t checks = 0;
    while (true) {
        std::optional<Duration> wait;
        const bool moved = RunLoop::runUntil(
            [&] {
                if (recorder_.completions() > 0) {
                    return true;
                }
                const auto lines = recorder_.logLines();
                for (; linesSeen < lines.size() && !wait; ++linesSeen) {
                    wait = waits.announcedBy(lines[linesSeen]);
                    if (wait && onCheck && lines[linesSeen].starts_with(statusCheck)) {
                        onCheck(++checks);
                    }
                }
                return wait.has_value();
            },
            std::chrono::seconds(30));
        if (!moved) {
            return false;
        }
        if (!wait) {
            return true;
        }
        // Only the fake clock moves, so a 30-second status wait costs no real time.
        clock_.clock->advance(*wait);
    }
}

// Loops until a drain runs nothing, so work queued by drained work runs too.
void UploadHarness::settle() {
    // Whatever the main queue holds now.
    while (RunLoop::drain() > 0) {
    }
}

}  // namespace qf::test
