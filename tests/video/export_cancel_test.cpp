// Cancelling exports and damaged input: the completion rules and what is left
// on disk.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>

#include "video/export_runner.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using test::Movie;

// Builds a range that starts at zero and lasts `length` seconds at a timescale of 600; whole(10),
// for example, covers the first ten seconds of the movie.
media::MediaTimeRange whole(double length) {
    return {MediaTime::zero(), MediaTime::makeWithSeconds(length, 600)};
}

TEST(ExportCancel, BeforeTheStartEndsTheSessionAtOnce) {
    auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::noAudio)));
    test::configureForService(*session, whole(1));
    session->cancelExport();
    EXPECT_TRUE(session->cancelled());
    // With a zero timeout, waitUntilReset checks the session list only once, so the cancel must
    // already have taken the session off the list before this line.
    EXPECT_TRUE(test::waitUntilReset(session.get(), std::chrono::seconds(0)));
    // A later start does nothing: no completion, no file.
    test::CompletionProbe probe;
    const auto out = test::outputPath("cancel-before.mp4");
    // The start comes after the cancel, so it must neither call the completion nor create the
    // output file.
    session->exportAsynchronously(out, probe.handler());
    EXPECT_EQ(probe.calls(), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    session->cancelExport();  // a second cancel does nothing
    EXPECT_EQ(probe.calls(), 0);
}

TEST(ExportCancel, DuringTheExportCallsNoCompletionAndLeavesNoFile) {
    // Cancel from the progress callback at several points, and from the
    // calling thread straight after the start.
    for (const float at : {-1.0f, 0.0f, 0.3f, 0.7f, 0.95f}) {
        auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::rampMP4)));
        test::configureForService(*session, whole(10));
        auto recorder = std::make_shared<test::ProgressRecorder>();
        // The hook lives in the recorder that is handed to the session, so it reaches the session
        // through a weak pointer and never owns it.
        std::weak_ptr<AssetExportSession> weak = session;
        std::atomic<int> cancels{0};
        recorder->hook = [&, weak](float progress) {
            // fetch_add lets only the first report that reaches the threshold cancel, even though
            // later reports pass the same test.
            if (at >= 0 && progress >= at && cancels.fetch_add(1) == 0) {
                if (auto s = weak.lock()) {
                    s->cancelExport();
                    s->cancelExport();  // a second cancel does nothing
                }
            }
        };
        session->setDelegate(recorder);
        test::CompletionProbe probe;
        // Each case gets its own file name; -1 gives "cancel--100.mp4" and 0.3 gives
        // "cancel-30.mp4".
        const auto out = test::outputPath("cancel-" + std::to_string(static_cast<int>(at * 100)) + ".mp4");
        session->exportAsynchronously(out, probe.handler());
        // This cancel races the export's start, so the export may not have sent any progress
        // report yet.
        if (at < 0) {
            session->cancelExport();
        }
        // Both the removal from the session list and the release of the media are awaited before
        // the file check, so the cancelled export's teardown has finished when the absence of the
        // file is tested.
        ASSERT_TRUE(test::waitUntilReset(session.get())) << "cancel at " << at;
        ASSERT_TRUE(test::waitUntilReleased(*session)) << "cancel at " << at;
        EXPECT_EQ(probe.calls(), 0) << "cancel at " << at;
        EXPECT_FALSE(std::filesystem::exists(out)) << "cancel at " << at;
        EXPECT_TRUE(session->cancelled());
        const auto values = recorder->values();
        // Even when cut short, the reported progress stays within 0 to 1 and never goes down.
        for (std::size_t i = 0; i < values.size(); ++i) {
            EXPECT_GE(values[i], 0.0f);
            EXPECT_LE(values[i], 1.0f);
            if (i > 0) {
                EXPECT_GE(values[i], values[i - 1]);
            }
        }
        // A cancel after the session has been reset must not bring a completion that was withheld.
        session->cancelExport();
        EXPECT_EQ(probe.calls(), 0);
    }
}

// Cancels itself while exportAsynchronously is still setting up, before the
// export's queue exists: the default composition is built in between.
class CancelledDuringSetup final : public AssetExportSession {
public:
    explicit CancelledDuringSetup(std::shared_ptr<media::Asset> asset)
        : AssetExportSession(std::move(asset)) {}

protected:
    // The override calls cancelExport while exportAsynchronously is still building the default
    // composition, before the export's queue exists. It then returns the base composition so that
    // the setup carries on with a valid value.
    media::VideoComposition buildDefaultVideoComposition() override {
        cancelExport();
        return AssetExportSession::buildDefaultVideoComposition();
    }
};

TEST(ExportCancel, DuringTheSetupCallsNoCompletionAndWritesNothing) {
    auto session = std::make_shared<CancelledDuringSetup>(media::Asset::make(test::movie(Movie::noAudio)));
    test::configureForService(*session, whole(1));
    test::CompletionProbe probe;
    const auto out = test::outputPath("cancel-setup.mp4");
    // The cancel happens inside this call, so the checks that follow can run at once without
    // waiting.
    session->exportAsynchronously(out, probe.handler());
    EXPECT_TRUE(session->cancelled());
    EXPECT_EQ(probe.calls(), 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    // Nothing goes on in the background either.
    EXPECT_EQ(probe.wait(std::chrono::seconds(1)).completions, 0);
    EXPECT_FALSE(std::filesystem::exists(out));
    session->cancelExport();
    EXPECT_EQ(probe.calls(), 0);
}

TEST(ExportCancel, AfterTheCompletionChangesNothing) {
    auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::noAudio)));
    test::configureForService(*session, whole(1));
    const auto out = test::outputPath("cancel-after.mp4");
    const auto outcome = test::exportAndWait(session, out);
    ASSERT_FALSE(outcome.failure) << outcome.failure->message;
    // The export has already ended, so these cancels must leave its finished file in place.
    session->cancelExport();
    session->cancelExport();
    EXPECT_TRUE(std::filesystem::exists(out));
}

TEST(ExportFailure, DamagedOrForeignInputFailsClearly) {
    using Kind = media::MediaError::Kind;
    // Each damaged fixture is paired with the error kind it must report: decodeFailed for two of
    // them, cannotOpen for the other three.
    const std::pair<Movie, Kind> cases[] = {{Movie::truncated, Kind::decodeFailed},
                                            {Movie::truncatedTail, Kind::cannotOpen},
                                            {Movie::corrupt, Kind::decodeFailed},
                                            {Movie::textFile, Kind::cannotOpen},
                                            {Movie::empty, Kind::cannotOpen}};
    for (const auto& [movie, kind] : cases) {
        auto session = AssetExportSession::make(media::Asset::make(test::movie(movie)));
        test::configureForService(*session, whole(4));
        // The fixture's stem keeps each case's output name distinct.
        const auto out = test::outputPath("bad-" + test::movie(movie).stem().string() + ".mp4");
        test::CompletionProbe probe;
        session->exportAsynchronously(out, probe.handler());
        const auto outcome = probe.wait();
        ASSERT_TRUE(outcome.ended) << test::movie(movie);
        ASSERT_TRUE(outcome.failure.has_value()) << test::movie(movie) << " was exported as if it were sound";
        EXPECT_EQ(outcome.failure->kind, kind) << outcome.failure->message;
        EXPECT_TRUE(test::waitUntilReset(session.get())) << test::movie(movie);
        // Exactly one completion must arrive, even though the export failed.
        EXPECT_EQ(probe.calls(), 1) << test::movie(movie);
        EXPECT_FALSE(std::filesystem::exists(out)) << test::movie(movie);
    }
}

TEST(ExportFailure, ReaderOrWriterThatCannotBeCreated) {
    // The writer cannot be made: the output folder does not exist, or a file
    // is already there (which the failed export must leave alone, also when
    // it is cancelled afterwards).
    for (const bool existingFile : {false, true}) {
        auto session = AssetExportSession::make(media::Asset::make(test::movie(Movie::noAudio)));
        test::configureForService(*session, whole(1));
        // The folder is never created, so the writer cannot open a file inside it.
        const auto out =
            existingFile ? test::outputPath("taken.mp4") : test::outputPath("missing-folder") / "out.mp4";
        if (existingFile) {
            // The temporary stream is closed at the end of this statement, so the file's whole
            // text is on disk before the export starts.
            std::ofstream(out) << "the user's own file";
        }
        test::CompletionProbe probe;
        bool listedDuringCompletion = false;
        // The wrapper checks with a zero timeout while the completion runs. A false result from
        // waitUntilReset means the session was still listed, and that is recorded as true.
        session->exportAsynchronously(out, [&, record = probe.handler()](const auto& failure) {
            listedDuringCompletion = !test::waitUntilReset(session.get(), std::chrono::seconds(0));
            record(failure);
        });
        // There is no wait before this check, so the writer failure must call the completion
        // before exportAsynchronously returns.
        ASSERT_EQ(probe.calls(), 1) << out;
        ASSERT_TRUE(session->internalError().has_value()) << out;
        EXPECT_EQ(session->internalError()->kind, media::MediaError::Kind::writeFailed) << out;
        // The session keeps itself alive through its completion, then leaves
        // the list of sessions like any other that has ended.
        EXPECT_TRUE(listedDuringCompletion) << out;
        EXPECT_TRUE(test::waitUntilReset(session.get(), std::chrono::seconds(0))) << out;
        session->cancelExport();  // no second completion
        EXPECT_EQ(probe.calls(), 1) << out;
        // When existingFile is true the user's file must survive unchanged; when it is false
        // nothing may appear.
        EXPECT_EQ(std::filesystem::exists(out), existingFile) << out;
        if (existingFile) {
            std::ifstream kept(out);
            const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
            EXPECT_EQ(text, "the user's own file");
        }
    }
}

}  // namespace
}  // namespace qf
