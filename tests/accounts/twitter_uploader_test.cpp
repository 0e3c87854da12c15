// The uploader against the loopback fake service: cancelling, unreadable and
// empty files, the background mode's chunk files, and its creation.

#include <gtest/gtest.h>

#include <filesystem>

#include "accounts/twitter_uploader.h"
#include "platform/core/locations.h"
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
    MediaUploadScript script;
    script.holdSegment = 1;
    std::shared_ptr<TwitterUploader> uploader;
    script.onHold = [&uploader] { uploader->cancelUpload(); };
    UploadHarness harness(script);
    uploader = harness.uploader();
    harness.start(test::writeMovie(3 * chunk), "stop");
    ASSERT_TRUE(harness.runToCompletion());
    harness.fake().backend().release();
    harness.settle();

    auto& recorder = harness.recorder();
    EXPECT_EQ(recorder.completions(), 1);
    ASSERT_TRUE(recorder.result()->isCancelled());
    EXPECT_EQ(recorder.logLines(),
              (std::vector<std::string>{"Initialised. Sending segment 0", "Sending segment 1",
                                        "URLSession Error during send: " +
                                            URLError::descriptionFor(URLError::cancelled) + " (-999)"}));
    EXPECT_EQ(harness.fake().backend().commandLog(),
              (std::vector<std::string>{"INIT", "APPEND 0", "APPEND 1"}));
    EXPECT_EQ(uploader->urlSession(), nullptr);
    uploader.reset();
}

TEST(UploadCancel, WhileWaitingForStatusEndsAtOnceAndPostsNoTweet) {
    MediaUploadScript script;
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
    EXPECT_EQ(recorder.logLines(),
              (std::vector<std::string>{"Initialised. Sending segment 0", "Finalizing",
                                        "Needs status check after 30 seconds",
                                        "URLSession Error during send: " +
                                            URLError::descriptionFor(URLError::cancelled) + " (-999)"}));
    EXPECT_EQ(harness.fake().backend().commandLog(),
              (std::vector<std::string>{"INIT", "APPEND 0", "FINALIZE"}));
    EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
}

// ---- files --------------------------------------------------------------

TEST(UploadFiles, MissingFileFailsAtOnceWithoutSending) {
    UploadHarness harness;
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
        const auto file = test::writeMovie(2 * chunk + 5);
        const auto container = applicationGroupContainer();
        ASSERT_TRUE(container);
        const auto filesBefore = std::distance(std::filesystem::directory_iterator(*container), {});
        MediaUploadScript script;
        script.onInit = [file] { std::filesystem::resize_file(file, chunk + 3); };
        UploadHarness harness(script, background);
        harness.start(file, "short");
        ASSERT_TRUE(harness.runToCompletion());
        EXPECT_EQ(harness.recorder().completions(), 1);
        EXPECT_EQ(harness.recorder().result()->description(), "unableToReadFile");
        EXPECT_EQ(harness.fake().backend().commandLog(), std::vector<std::string>{"INIT"});
        EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
        EXPECT_EQ(harness.uploader()->chunkBodiesHeld(), 0u);
        EXPECT_TRUE(harness.uploader()->chunkFiles().empty());
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(*container), {}), filesBefore);
    }
}

TEST(UploadFiles, BackgroundModeUploadsChunkFilesAndRemovesThem) {
    MediaUploadScript script;
    script.holdSegment = 2;
    std::vector<std::filesystem::path> filesDuringUpload;
    std::shared_ptr<TwitterUploader> uploader;
    UploadHarness* harnessPointer = nullptr;
    script.onHold = [&] {
        filesDuringUpload = uploader->chunkFiles();
        harnessPointer->fake().backend().release();
    };
    UploadHarness harness(script, true);
    harnessPointer = &harness;
    uploader = harness.uploader();
    EXPECT_TRUE(uploader->urlSession()->configuration().isBackground());
    EXPECT_EQ(uploader->urlSession()->configuration().sharedContainerIdentifier,
              "K7QWR2MPX4.com.brindlewick.quillFrame");
    const auto file = test::writeMovie(2 * chunk + 5);
    harness.start(file, "background");
    ASSERT_TRUE(harness.runToCompletion());
    EXPECT_EQ(harness.recorder().result()->description(), "url " + mediaUrl);
    EXPECT_EQ(harness.fake().backend().reassembledSha256(), test::sha256Hex(test::readFile(file)));

    const auto container = applicationGroupContainer();
    ASSERT_TRUE(container);
    ASSERT_EQ(filesDuringUpload.size(), 3u);
    for (const auto& chunkFile : filesDuringUpload) {
        EXPECT_EQ(chunkFile.parent_path(), *container);
        EXPECT_FALSE(std::filesystem::exists(chunkFile)) << chunkFile;
    }
    EXPECT_TRUE(uploader->chunkFiles().empty());
    uploader.reset();
}

TEST(UploadFiles, BackgroundModeRemovesChunkFilesWhenTheUploadFails) {
    MediaUploadScript script;
    script.failSegment = 1;
    script.failAnswer = {500, "", ""};
    std::vector<std::filesystem::path> filesDuringUpload;
    std::shared_ptr<TwitterUploader> uploader;
    script.holdSegment = 0;
    UploadHarness* harnessPointer = nullptr;
    script.onHold = [&] {
        filesDuringUpload = uploader->chunkFiles();
        harnessPointer->fake().backend().release();
    };
    UploadHarness harness(script, true);
    harnessPointer = &harness;
    uploader = harness.uploader();
    harness.start(test::writeMovie(chunk + 1), "background");
    ASSERT_TRUE(harness.runToCompletion());
    EXPECT_EQ(harness.recorder().result()->description(),
              "serverError: HTTP Status 500: Internal Server Error");
    ASSERT_EQ(filesDuringUpload.size(), 2u);
    for (const auto& chunkFile : filesDuringUpload) {
        EXPECT_FALSE(std::filesystem::exists(chunkFile)) << chunkFile;
    }
    EXPECT_EQ(uploader->urlSession(), nullptr);
    uploader.reset();
}

TEST(UploaderCreation, NeedsAChirpOnAnOAuthClient) {
    auto oauth = std::make_shared<Chirp>("ck", "cs", "token", "token-secret");
    const auto uploader = TwitterUploader::make(oauth);
    ASSERT_NE(uploader->urlSession(), nullptr);
    EXPECT_FALSE(uploader->urlSession()->configuration().isBackground());
    EXPECT_FALSE(uploader->uniqueId().empty());
    EXPECT_NE(TwitterUploader::make(oauth)->uniqueId(), uploader->uniqueId());
    // Cancelling before anything started ends nothing and sends nothing.
    uploader->cancelUpload();
    uploader->cleanUp();
    uploader->cleanUp();
    EXPECT_EQ(uploader->urlSession(), nullptr);

    auto appOnly = std::make_shared<Chirp>("ck", "cs", true);
    EXPECT_THROW(TwitterUploader::make(appOnly), std::logic_error);
}

}  // namespace
}  // namespace qf
