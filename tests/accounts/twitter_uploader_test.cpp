// The uploader against the loopback fake service: cancelling, unreadable and
// empty files, the background mode's chunk files, and its creation.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "accounts/twitter_uploader.h"
#include "platform/core/locations.h"
#include "platform/core/uuid.h"
#include "support/temp_home.h"
#include "upload_harness.h"

namespace qf {
namespace {

using test::MediaUploadScript;
using test::ProcessingStep;
using test::UploadHarness;

using test::chunk;
using test::mediaUrl;
using test::step;

// ---- cancelling ---------------------------------------------------------

TEST(UploadCancel, DuringAppendEndsWithCancellationAndSendsNothingMore) {
    // Segment 1 is held at the fake service, and the hold hook cancels from there, while APPEND 1
    // is in flight.
    MediaUploadScript script;
    script.holdSegment = 1;
    std::shared_ptr<TwitterUploader> uploader;
    // Captures `uploader` by reference because it is only assigned after the harness exists. It is
    // set before `start`, so the hook never sees it empty.
    script.onHold = [&uploader] { uploader->cancelUpload(); };
    UploadHarness harness(script);
    uploader = harness.uploader();
    harness.start(test::writeMovie(3 * chunk), "stop");
    ASSERT_TRUE(harness.runToCompletion());
    // The held request is let go only after completion, so the cancel cannot race its answer.
    // `settle` then runs anything the release queues.
    harness.fake().backend().release();
    harness.settle();

    auto& recorder = harness.recorder();
    EXPECT_EQ(recorder.completions(), 1);
    ASSERT_TRUE(recorder.result()->isCancelled());
    EXPECT_EQ(recorder.logLines(),
              (std::vector<std::string>{"Initialised. Sending segment 0", "Sending segment 1",
                                        "URLSession Error during send: " +
                                            URLError::descriptionFor(URLError::cancelled) + " (-999)"}));
    // No FINALIZE or further APPEND follows the cancelled segment.
    EXPECT_EQ(harness.fake().backend().commandLog(),
              (std::vector<std::string>{"INIT", "APPEND 0", "APPEND 1"}));
    EXPECT_EQ(uploader->urlSession(), nullptr);
    // Drops this test's reference before the harness destructor drops its own.
    uploader.reset();
}

TEST(UploadCancel, WhileWaitingForStatusEndsAtOnceAndPostsNoTweet) {
    MediaUploadScript script;
    // FINALIZE answers pending with a 30-second check, so the uploader logs a status wait and
    // `onCheck` cancels during it.
    script.finalizeProcessing = step("pending", 30, std::nullopt);
    script.statusSteps = {step("succeeded", std::nullopt, 100)};
    UploadHarness harness(script);
    harness.start(test::writeMovie(10), "stop");
    ASSERT_TRUE(harness.runToCompletion([&](std::size_t) { harness.uploader()->cancelUpload(); }));
    // The check's time comes and goes: nothing is sent.
    harness.clock().advance(std::chrono::seconds(60));
    harness.settle();

    auto& recorder = harness.recorder();
    EXPECT_EQ(recorder.completions(), 1);
    ASSERT_TRUE(recorder.result()->isCancelled());
    EXPECT_EQ(
        recorder.logLines(),
        (std::vector<std::string>{
            "Initialised. Sending segment 0", "Finalizing", "Needs status check after 30 seconds",
            "URLSession Error during send: " + URLError::descriptionFor(URLError::cancelled) + " (-999)"}));
    // No STATUS command appears: the check never went out.
    EXPECT_EQ(harness.fake().backend().commandLog(),
              (std::vector<std::string>{"INIT", "APPEND 0", "FINALIZE"}));
    EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
}

TEST(UploadCancel, FromAnotherThreadAsAStatusCheckStartsEndsOnTheSessionQueue) {
    MediaUploadScript script;
    script.finalizeProcessing = step("pending", 5, std::nullopt);
    script.statusSteps = {step("succeeded", std::nullopt, 100)};
    UploadHarness harness(script);
    // The check signs its request on the main queue once it has left its
    // wait; another thread cancels right then, before the request starts.
    std::atomic<bool> cancelWhileSigning{false};
    // The nonce source runs while a request is signed. The first signing after the flag is set
    // cancels from a second thread and joins it, so the cancel lands before that request starts.
    harness.client().setNonceSource([&] {
        if (cancelWhileSigning.exchange(false)) {
            std::thread([&] { harness.uploader()->cancelUpload(); }).join();
        }
        return UUID().uuidString();
    });
    harness.start(test::writeMovie(10), "stop");
    // The flag is set when the status wait is announced, so the next signing is the status
    // check's.
    ASSERT_TRUE(harness.runToCompletion([&](std::size_t) { cancelWhileSigning = true; }));
    harness.settle();

    auto& recorder = harness.recorder();
    EXPECT_EQ(recorder.completions(), 1);
    // With the cancel coming from another thread mid-signing, completion is expected off the main
    // thread.
    EXPECT_FALSE(recorder.completedOnMainThread());
    ASSERT_TRUE(recorder.result()->isCancelled());
    EXPECT_EQ(recorder.logLines().back(),
              "URLSession Error during send: " + URLError::descriptionFor(URLError::cancelled) + " (-999)");
    EXPECT_EQ(harness.fake().backend().commandLog(),
              (std::vector<std::string>{"INIT", "APPEND 0", "FINALIZE"}));
    EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
}

TEST(UploadCancel, WhileAChunkWaitsToBeSentAgainEndsAtOnce) {
    MediaUploadScript script;
    // Segment 0 is answered with 503 every time, which puts it into the resend wait.
    script.failSegment = 0;
    script.failAnswer = {503, R"({"errors":[{"code":130,"message":"Over capacity"}]})"};
    UploadHarness harness(script);
    harness.start(test::writeMovie(10), "stop");
    auto& recorder = harness.recorder();
    ASSERT_TRUE(RunLoop::runUntil([&] { return recorder.linesStartingWith("Retrying segment 0") == 1; }));
    harness.uploader()->cancelUpload();
    // Completion must come from the cancel alone; the fake clock has not moved yet.
    ASSERT_TRUE(RunLoop::runUntil([&] { return recorder.completions() == 1; }));
    // The wait passes: nothing more is sent.
    harness.clock().advance(std::chrono::seconds(10));
    harness.settle();

    EXPECT_EQ(recorder.completions(), 1);
    ASSERT_TRUE(recorder.result()->isCancelled());
    // Only the first APPEND 0 was sent; the pending resend never went out.
    EXPECT_EQ(harness.fake().backend().commandLog(), (std::vector<std::string>{"INIT", "APPEND 0"}));
    EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
}

// ---- resending ----------------------------------------------------------

TEST(UploadResend, AChunkTheServiceFailsGoesAgainAfterOneThenTwoThenFourSeconds) {
    using namespace std::chrono_literals;
    MediaUploadScript script;
    script.failSegment = 0;
    script.failAnswer = {503, R"({"errors":[{"code":130,"message":"Over capacity"}]})"};
    UploadHarness harness(script);
    harness.start(test::writeMovie(10), "busy");
    auto& recorder = harness.recorder();
    // Counts how many times APPEND 0 reached the service.
    auto appends = [&] {
        const auto log = harness.fake().backend().commandLog();
        return std::count(log.begin(), log.end(), "APPEND 0");
    };
    const std::chrono::milliseconds waits[] = {1s, 2s, 4s};
    for (std::size_t resend = 0; resend < std::size(waits); ++resend) {
        SCOPED_TRACE(resend + 1);
        // Each resend is announced by one more "Retrying segment 0" line before its wait starts.
        ASSERT_TRUE(RunLoop::runUntil(
            [&] { return recorder.linesStartingWith("Retrying segment 0") == resend + 1; }));
        const auto sent = appends();
        ASSERT_EQ(sent, static_cast<std::ptrdiff_t>(resend + 1));
        // Nothing goes out before the wait has passed...
        harness.clock().advance(waits[resend] - 1ms);
        // The 200 ms is real run-loop time; with the fake clock 1 ms short, no resend may go out.
        EXPECT_FALSE(RunLoop::runUntil([&] { return appends() > sent; }, 200ms));
        // ...and the chunk goes again once it has.
        harness.clock().advance(1ms);
        ASSERT_TRUE(RunLoop::runUntil([&] { return appends() == sent + 1; }));
    }
    // The fourth answer ends the upload with the service's word.
    ASSERT_TRUE(RunLoop::runUntil([&] { return recorder.completions() == 1; }));
    ASSERT_TRUE(recorder.result()->uploaderError());
    // The error keeps the "message" field from the service's error body.
    EXPECT_EQ(*recorder.result()->uploaderError(), TwitterUploaderError::serverError("Over capacity"));
    // The failure is reported at the video stage, not at the tweet stage.
    EXPECT_EQ(recorder.result()->stage(), TwitterUploadResult::Stage::video);
    EXPECT_EQ(appends(), 4);
    EXPECT_EQ(harness.clock().elapsed(), 7s);
}

// ---- outcomes -----------------------------------------------------------

TEST(UploadOutcome, ATweetWhoseAnswerWasLostMayBeOnline) {
    // Each case gives a script, the stage the failure is reported at, whether the tweet request
    // went out, and whether the tweet may be online anyway.
    struct Case {
        const char* name;
        MediaUploadScript script;
        TwitterUploadResult::Stage stage;
        bool tweetSent;
        bool mayBePosted;
    };
    std::vector<Case> cases;
    {
        Case c{"the tweet's answer lost", {}, TwitterUploadResult::Stage::tweet, true, true};
        // The service drops the connection instead of answering, so the client cannot tell whether
        // the tweet was created.
        c.script.tweetAnswer =
            test::FakeHttpResponse{.status = 200, .body = {}, .contentType = {}, .dropConnection = true};
        cases.push_back(c);
    }
    {
        // A refusal with an error body is a definite answer, so the tweet is known not to be
        // posted.
        Case c{"the tweet refused", {}, TwitterUploadResult::Stage::tweet, true, false};
        c.script.tweetAnswer = test::FakeHttpResponse{
            .status = 403, .body = R"({"errors":[{"code":187,"message":"Status is a duplicate."}]})"};
        cases.push_back(c);
    }
    {
        // The chunk's connection drops all four times it is sent, so the upload never reaches the
        // tweet.
        Case c{"a chunk's connection lost every time", {}, TwitterUploadResult::Stage::video, false, false};
        c.script.dropSegment = 0;
        c.script.dropTimes = 4;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh harness and fake service, so scripts don't leak between cases.
        UploadHarness harness(c.script);
        harness.start(test::writeMovie(10), "lost");
        ASSERT_TRUE(harness.runToCompletion());
        const auto result = harness.recorder().result();
        ASSERT_TRUE(result && !result->succeeded());
        EXPECT_EQ(result->stage(), c.stage);
        EXPECT_EQ(result->tweetMayBePosted(), c.mayBePosted);
        EXPECT_EQ(harness.uploader()->tweetRequestSent(), c.tweetSent);
    }
}

// ---- files --------------------------------------------------------------

TEST(UploadFiles, MissingFileFailsAtOnceWithoutSending) {
    UploadHarness harness;
    // The file is never created in the temporary home, so reading its attributes fails.
    harness.start(test::TempHome::path() / "no-such-movie.mp4", "x");
    // Reported on the caller's thread, before upload() returns.
    EXPECT_EQ(harness.recorder().completions(), 1);
    const auto result = harness.recorder().result();
    ASSERT_TRUE(result && result->uploaderError());
    EXPECT_EQ(result->uploaderError()->kind(), TwitterUploaderError::Kind::unableToReadFileAttributes);
    EXPECT_FALSE(result->uploaderError()->errorMessage().empty());
    EXPECT_TRUE(harness.fake().backend().commandLog().empty());
    // cancelUpload() after the end finds no session and does nothing.
    harness.uploader()->cancelUpload();
    harness.uploader()->cleanUp();
}

TEST(UploadFiles, EmptyFileSendsInitThenFails) {
    UploadHarness harness;
    harness.start(test::writeMovie(0), "x");
    ASSERT_TRUE(harness.runToCompletion());
    EXPECT_EQ(harness.recorder().result()->description(), "unableToReadFile");
    // INIT still goes out, with a declared total of zero bytes; the failure comes when the first
    // chunk is read.
    EXPECT_EQ(harness.fake().backend().commandLog(), std::vector<std::string>{"INIT"});
    EXPECT_EQ(harness.fake().backend().declaredTotalBytes(), 0);
    EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
}

TEST(UploadFiles, FileCutShortAfterInitFailsAndLeavesNothingBehind) {
    // The bytes INIT announced are read into the chunk bodies; a file that
    // lost some of them by the first APPEND cannot be sent. In background
    // mode the first chunk's file is written by then.
    for (const bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "foreground");
        // Worked: 2·chunk + 5 bytes are declared at INIT. The truncation leaves chunk + 3, so a
        // read falls short before any APPEND.
        const auto file = test::writeMovie(2 * chunk + 5);
        const auto container = applicationGroupContainer();
        ASSERT_TRUE(container);
        // Counts the container's entries before the upload so the end can show no chunk file is
        // left behind.
        const auto filesBefore = std::distance(std::filesystem::directory_iterator(*container), {});
        MediaUploadScript script;
        // Runs when the service handles INIT, after the size was declared and before the first
        // chunk is read.
        script.onInit = [file] { std::filesystem::resize_file(file, chunk + 3); };
        UploadHarness harness(script, background);
        harness.start(file, "short");
        ASSERT_TRUE(harness.runToCompletion());
        EXPECT_EQ(harness.recorder().completions(), 1);
        EXPECT_EQ(harness.recorder().result()->description(), "unableToReadFile");
        EXPECT_EQ(harness.fake().backend().commandLog(), std::vector<std::string>{"INIT"});
        EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
        // No chunk bodies stay held in memory after the failure.
        EXPECT_EQ(harness.uploader()->chunkBodiesHeld(), 0u);
        EXPECT_TRUE(harness.uploader()->chunkFiles().empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*container), {}), filesBefore);
    }
}

// The chunk files the uploader lists while the service holds an APPEND: the
// server's thread records them, the test reads them.
class ChunkFilesSeen {
public:
    // Copies the list before taking the lock, so the lock covers only the swap.
    void record(const TwitterUploader& uploader) {
        auto files = uploader.chunkFiles();
        std::lock_guard lock(mutex_);
        files_ = std::move(files);
    }
    std::vector<std::filesystem::path> files() const {
        std::lock_guard lock(mutex_);
        return files_;
    }

private:
    // Mutable so the const `files()` can lock it.
    mutable std::mutex mutex_;
    std::vector<std::filesystem::path> files_;
};

TEST(UploadFiles, BackgroundModeUploadsChunkFilesAndRemovesThemWhateverTheOutcome) {
    struct Case {
        const char* name;
        std::size_t fileSize;
        // The chunk files are listed while this segment is held.
        std::size_t holdSegment;                 // the files are listed while it is held
        // Answered with 500 every time this segment is sent.
        std::optional<std::size_t> failSegment;  // answered with 500 every time
        std::size_t files;
        std::string result;
    };
    // Worked: 2·chunk + 5 bytes make three chunks; holding the last one, segment 2, lists all
    // three files. chunk + 1 bytes make two; holding segment 0 already lists both files.
    const Case cases[] = {
        {"uploaded", 2 * chunk + 5, 2, std::nullopt, 3, "url " + mediaUrl},
        {"failed", chunk + 1, 0, 1, 2, "serverError: HTTP Status 500: Internal Server Error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChunkFilesSeen seen;
        // Set on this thread once the fake service runs, read on its thread.
        std::mutex handOver;
        std::shared_ptr<TwitterUploader> uploader;
        UploadHarness* harnessPointer = nullptr;
        MediaUploadScript script;
        script.holdSegment = c.holdSegment;
        if (c.failSegment) {
            script.failSegment = c.failSegment;
            script.failAnswer = {500, "", ""};
        }
        // Records the files, then releases the hold so the upload goes on.
        script.onHold = [&] {
            std::lock_guard lock(handOver);
            seen.record(*uploader);
            harnessPointer->fake().backend().release();
        };
        UploadHarness harness(script, true);
        {
            std::lock_guard lock(handOver);
            harnessPointer = &harness;
            uploader = harness.uploader();
        }
        // Background mode uses a background session configured with a shared container identifier.
        EXPECT_TRUE(uploader->urlSession()->configuration().isBackground());
        EXPECT_EQ(uploader->urlSession()->configuration().sharedContainerIdentifier,
                  "K7QWR2MPX4.com.brindlewick.quillFrame");
        const auto file = test::writeMovie(c.fileSize);
        harness.start(file, "background");
        ASSERT_TRUE(harness.runToCompletion());
        EXPECT_EQ(harness.recorder().result()->description(), c.result);
        // Only a finished upload can be compared: the service's reassembled bytes must hash like
        // the file.
        if (!c.failSegment) {
            EXPECT_EQ(harness.fake().backend().reassembledSha256(), test::sha256Hex(test::readFile(file)));
        }

        const auto container = applicationGroupContainer();
        ASSERT_TRUE(container);
        const auto files = seen.files();
        ASSERT_EQ(files.size(), c.files);
        for (const auto& chunkFile : files) {
            // Each chunk file lives directly in the application group container.
            EXPECT_EQ(chunkFile.parent_path(), *container);
            // Every file seen mid-upload is gone by the end, whether the upload succeeded or
            // failed.
            EXPECT_FALSE(std::filesystem::exists(chunkFile)) << chunkFile;
        }
        EXPECT_TRUE(uploader->chunkFiles().empty());
        EXPECT_EQ(uploader->urlSession(), nullptr);
        uploader.reset();
    }
}

TEST(UploaderCreation, NeedsAChirpOnAnOAuthClient) {
    auto oauth = std::make_shared<Chirp>("ck", "cs", "token", "token-secret");
    const auto uploader = TwitterUploader::make(oauth);
    ASSERT_NE(uploader->urlSession(), nullptr);
    EXPECT_FALSE(uploader->urlSession()->configuration().isBackground());
    EXPECT_FALSE(uploader->uniqueId().empty());
    // Each instance gets its own id.
    EXPECT_NE(TwitterUploader::make(oauth)->uniqueId(), uploader->uniqueId());
    // Cancelling before anything started ends nothing and sends nothing.
    uploader->cancelUpload();
    uploader->cleanUp();
    // A second `cleanUp` must be harmless.
    uploader->cleanUp();
    EXPECT_EQ(uploader->urlSession(), nullptr);

    auto appOnly = std::make_shared<Chirp>("ck", "cs", true);
    // Without a user token, `make` throws `std::logic_error`.
    EXPECT_THROW(TwitterUploader::make(appOnly), std::logic_error);
}

}  // namespace
}  // namespace qf
