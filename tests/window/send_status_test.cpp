// What a window shows of a send: the status line and the button's fill for
// the export's and the upload's progress, and how a failed upload is
// described (and logged).

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/core/system_log.h"
#include "window/send_status.h"

namespace qf {
namespace {

// Checks two things: what the window shows while a video is sent, and how a failed upload is
// described to the user. For each stage and progress value, the first test pins the status text
// and the button fill. The export fills 0 to 30%. The upload fills 30 to 80%, and the text reaches
// 100% when the upload's progress reaches 0.8. The second test maps each kind of upload result to
// the message, the details and any system log lines that send::failureText yields. Each case
// records the log through its own scoped sink, so a case sees only its own lines.
TEST(SendStatus, TheExportFillsTheFirstThirtyPercentTheUploadTheNextHalfThenTheServiceWorks) {
    struct Stage {
        QString (*text)(float);
        float (*percent)(float);
    };
    // Each stage pairs its text function with its fill function, so one table can drive both.
    // Export fill is 0.3 times progress: 0.257 gives 0.0771, and the text rounds it to 26%.
    const Stage exporting{send::preparingText, send::preparingPercent};
    // Upload fill is 0.3 plus half the progress: 0.4 gives 0.5. The text shows progress divided by
    // 0.8: 0.4 gives 50%, and 0.799 gives 99.875, shown as 100%. From 0.8 on, the text switches to
    // the waiting line while the fill keeps rising up to 0.8.
    const Stage uploading{send::uploadText, send::uploadPercent};
    const char* waiting = "\rWaiting for Twitter to process video...";
    struct Case {
        // A reference to one of the two local stages above; the table never outlives them.
        const Stage& stage;
        float progress;
        const char* text;
        float percent;
    };
    const Case cases[] = {
        {exporting, 0.0f, "\rPreparing video... 0%", 0.0f},
        {exporting, 0.5f, "\rPreparing video... 50%", 0.15f},
        {exporting, 0.257f, "\rPreparing video... 26%", 0.0771f},
        {exporting, 1.0f, "\rPreparing video... 100%", 0.3f},
        {uploading, 0.0f, "\rUploading video... 0%", 0.3f},
        {uploading, 0.4f, "\rUploading video... 50%", 0.5f},
        {uploading, 0.799f, "\rUploading video... 100%", 0.6995f},
        {uploading, 0.8f, waiting, 0.7f},
        {uploading, 0.9f, waiting, 0.75f},
        {uploading, 1.0f, waiting, 0.8f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.progress);
        EXPECT_EQ(c.stage.text(c.progress), QString::fromUtf8(c.text));
        EXPECT_FLOAT_EQ(c.stage.percent(c.progress), c.percent);
    }
}

TEST(SendStatus, AFailedUploadIsDescribedByItsCause) {
    const std::string lead = "An error occured when trying to send this video to the server. ";
    const std::string mayBePosted = "The tweet may have been posted. Check the account before sending again.";
    using Stage = TwitterUploadResult::Stage;
    // Marks a result as having failed in the given stage; results not passed through this count as
    // failures of the video.
    auto during = [](const TwitterUploadResult& result, Stage stage) { return result.inStage(stage); };
    struct Case {
        const char* name;
        TwitterUploadResult result;
        std::optional<std::string> message;
        std::string details;
        std::vector<std::string> logged;
    };
    // A service error about the video keeps a generic message and puts the service's text in the
    // details. The same error about the tweet shows the service's text itself. The uploader's own
    // errors get the lead sentence and a log line. Timeouts and lost connections during the tweet
    // warn that it may have been posted, but a host that was never reached does not. A cancelled
    // request and a success both yield no failure.
    const Case cases[] = {
        {"the service's message about the video",
         TwitterUploadResult::failure(TwitterUploaderError::serverError("Internal error")),
         "The video could not be uploaded.",
         "Internal error",
         {}},
        {"the service's message about the tweet",
         during(TwitterUploadResult::failure(TwitterUploaderError::serverError("Status is a duplicate.")),
                Stage::tweet),
         "Status is a duplicate.",
         "",
         {}},
        {"an unreadable file",
         TwitterUploadResult::failure(TwitterUploaderError::unableToReadFile()),
         lead + "Unable to Read File",
         "",
         {"Uploading error: Unable to Read File"}},
        {"no file attributes",
         TwitterUploadResult::failure(
             TwitterUploaderError::unableToReadFileAttributes("No such file or directory")),
         lead + "Unable to Read File Attributes: No such file or directory",
         "",
         {"Uploading error: Unable to Read File Attributes: No such file or directory"}},
        {"the uploader's own cancellation",
         TwitterUploadResult::failure(TwitterUploaderError::cancelled()),
         lead + "Cancelled",
         "",
         {"Uploading error: Cancelled"}},
        {"no temporary file",
         TwitterUploadResult::failure(TwitterUploaderError::unableToWriteTempFile()),
         lead + "Unable to write to temp file",
         "",
         {"Uploading error: Unable to write to temp file"}},
        {"an answer without what it must hold",
         TwitterUploadResult::failure(TwitterUploaderError::unexpectedResponseFromServer()),
         lead + "Unexpected response",
         "",
         {"Uploading error: Unexpected response"}},
        {"a transport failure of the video",
         TwitterUploadResult::failure(URLError::make(URLError::timedOut)),
         URLError::descriptionFor(URLError::timedOut),
         "",
         {}},
        {"the tweet's request timed out",
         during(TwitterUploadResult::failure(URLError::make(URLError::timedOut)), Stage::tweet),
         URLError::descriptionFor(URLError::timedOut),
         mayBePosted,
         {}},
        {"the tweet's answer was lost",
         during(TwitterUploadResult::failure(URLError::make(URLError::networkConnectionLost)), Stage::tweet),
         URLError::descriptionFor(URLError::networkConnectionLost),
         mayBePosted,
         {}},
        {"the tweet's request never reached the service",
         during(TwitterUploadResult::failure(URLError::make(URLError::cannotConnectToHost)), Stage::tweet),
         URLError::descriptionFor(URLError::cannotConnectToHost),
         "",
         {}},
        {"a stopped upload",
         TwitterUploadResult::failure(URLError::make(URLError::cancelled)),
         std::nullopt,
         "",
         {}},
        {"a success", TwitterUploadResult::mediaUrl("https://twitter.com/q/status/1"), std::nullopt, "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh sink per case, so lines logged by an earlier case are not counted; the lock
        // guards the vector should the sink be called from another thread.
        std::mutex mutex;
        std::vector<std::string> logged;
        const ScopedSystemLogSink sink([&](std::string_view line) {
            std::lock_guard lock(mutex);
            logged.emplace_back(line);
        });
        const std::optional<send::FailureText> failure = send::failureText(c.result);
        // No failure compares as nullopt, so "nothing shown" is distinct from an empty message.
        EXPECT_EQ(failure ? std::optional(failure->message.toStdString()) : std::nullopt, c.message);
        // Details default to empty when there is no failure, matching the cases whose details are
        // "".
        EXPECT_EQ(failure ? failure->details.toStdString() : std::string(), c.details);
        EXPECT_EQ(logged, c.logged);
    }
}

}  // namespace
}  // namespace qf
