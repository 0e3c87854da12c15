// The export as the send meets it: a send that waits for the export goes on
// once, by itself; an export that fails is never sent; and an export that a
// newer one has replaced cannot make the window think it is prepared; while
// the movie plays, the export waits for it unless a send waits.

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "support/permission_bits.h"
#include "support/qt/event_loop.h"
#include "support/scoped_environment.h"
#include "support/temp_home.h"
#include "video/asset_export_session.h"
#include "window/hourglass_button.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/send_test_support.h"
#include "window/window_controller.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::Movie;
using test::SendService;

class SendExportTest : public test::SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        test::storeAccounts({"alice"}, "alice");
    }

    // Waits, without running the main queue, until session has ended (its
    // completion is then on its way to the main queue).
    static bool endedOffTheMainQueue(const std::shared_ptr<AssetExportSession>& session) {
        for (int waited = 0; waited < 60'000; ++waited) {
            const auto running = AssetExportSession::sessions();
            if (std::find(running.begin(), running.end(), session) == running.end()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST_F(SendExportTest, ASendWaitingForTheExportGoesOnOnce) {
    SendService service;
    const auto content = windowWithMovie(Movie::hd30, QStringLiteral("Waited for"));
    ASSERT_FALSE(*content->videoPrepared);
    press(*content);
    ASSERT_TRUE(content->waitingToSend);
    EXPECT_TRUE(test::processEventsUntil([&] {
        return content->trimMessageText->value_or(QString()).startsWith(
            QStringLiteral("\rPreparing video..."));
    }));

    // The export's end starts the logon check; the send no longer waits.
    ASSERT_TRUE(runUntil([&] { return service.logonChecks() == 1; }));
    EXPECT_FALSE(content->waitingToSend);
    // Another word that the video is prepared sends nothing more.
    content->videoPrepared.set(true);
    ASSERT_TRUE(runSend(*content));
    EXPECT_TRUE(*content->sent);
    test::processPendingEvents();
    EXPECT_EQ(service.logonChecks(), 1u);
    const auto commands = service.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "INIT"), 1);
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "TWEET"), 1);
}

TEST_F(SendExportTest, WhileTheMoviePlaysItsExportWaitsUnlessASendWaitsForIt) {
    SendService service;
    const auto content = windowWithMovie(Movie::rampMP4, QStringLiteral("Played"));
    const std::shared_ptr<Player> player = content->outlets.avPlayerView->player();
    // Long enough for an export of the movie that does not wait to end.
    const auto stillness = std::chrono::seconds(2);
    const auto restartWhilePlaying = [&] {
        player->play();
        ASSERT_TRUE(test::processEventsUntil([&] { return player->playing().get(); }));
        content->prepareVideoForTwitter();
        ASSERT_TRUE(content->exportSession().session);
        EXPECT_FALSE(test::processEventsUntil([&] { return *content->videoPrepared; }, stillness));
        EXPECT_EQ(content->exportSession().session->progress(), 0.0f);
    };

    // Paused, the export goes on.
    restartWhilePlaying();
    player->pause();
    EXPECT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));

    // A send pressed during playback waits for the export, which goes on.
    restartWhilePlaying();
    press(*content);
    ASSERT_TRUE(content->waitingToSend);
    ASSERT_TRUE(runUntil([&] { return service.logonChecks() == 1; }));
    EXPECT_TRUE(*content->videoPrepared);
    ASSERT_TRUE(runSend(*content));
    EXPECT_TRUE(*content->sent);
}

TEST_F(SendExportTest, AFailedExportIsReportedAndNeverSent) {
    struct Case {
        const char* name;
        Movie movie;
        bool noTemporaryFolder;
        std::optional<std::pair<double, double>> selection = std::nullopt;
    };
    const Case cases[] = {
        {"no temporary folder to be had", Movie::noAudio, true},
        {"a movie whose data ends early", Movie::truncated, false},
        // Its sound alone would be no export of it.
        {"a selection after the movie's picture has ended", Movie::pictureEndsEarly, false,
         std::pair(3.0, 5.0)},
    };
    const std::string runtimeFolder = std::getenv("XDG_RUNTIME_DIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendService service;
        const auto content = windowWithMovie(c.movie, QStringLiteral("Never sent"), c.selection);
        ASSERT_TRUE(content->avPlayerItem()) << "the movie opens";
        const fs::path notAFolder = test::TempHome::path() / "not-a-folder";
        if (c.noTemporaryFolder) {
            // No folder can be made for the application's temporary files.
            std::ofstream(notAFolder) << "a file";
            ::setenv("XDG_RUNTIME_DIR", notAFolder.c_str(), 1);
            content->prepareVideoForTwitter();
        }
        const std::optional<fs::path> output = content->exportSession().outputURL;
        press(*content);
        ASSERT_TRUE(test::processEventsUntil([&] { return !sheets->shown.empty(); }));
        ::setenv("XDG_RUNTIME_DIR", runtimeFolder.c_str(), 1);

        EXPECT_EQ(sheets->shown.back().sheet.messageText, "The video could not be prepared for sending.");
        EXPECT_FALSE(sheets->shown.back().sheet.informativeText.isEmpty());
        EXPECT_FALSE(output && fs::exists(*output));
        EXPECT_FALSE(*content->videoPrepared);
        // Back to the window before the send.
        EXPECT_TRUE(*content->notYetSent);
        EXPECT_FALSE(content->waitingToSend);
        EXPECT_FALSE(content->trimMessageText->has_value());
        EXPECT_FLOAT_EQ(content->outlets.sendButton->percent(), 0.0f);
        EXPECT_TRUE(content->trimming);
        test::processPendingEvents();
        EXPECT_TRUE(service.commands().empty());
        EXPECT_EQ(service.logonChecks(), 0u);

        if (c.noTemporaryFolder) {
            // Where the folder takes files again, the next press exports afresh and sends.
            sheets->answer(0);
            press(*content);
            ASSERT_TRUE(runSend(*content));
            EXPECT_TRUE(*content->sent);
            EXPECT_TRUE(service.tweeted());
        }
        windowOf(*content)->window()->closeWithoutAsking();
        test::processPendingEvents();
        sheets->shown.clear();
    }
}

// Without a runtime folder the temporary folder is a name in the folder every
// user shares; another user may have taken it first, with a folder of theirs
// or a link. What stands there is never used, and the send goes on: the
// export is made in a private folder of the instance's own beside it.
TEST_F(SendExportTest, ATemporaryFolderNameAnotherUserTookFirstDoesNotStopTheSend) {
    const fs::path root = test::freshFolder("send-export/taken");
    const fs::path theirs = root / "theirs";
    fs::create_directories(theirs);
    fs::permissions(theirs, fs::perms::all);
    struct Case {
        const char* what;
        std::function<void(const fs::path& place)> take;
        uid_t owner;
    };
    std::vector<Case> cases = {
        {"a link", [&](const fs::path& place) { fs::create_directory_symlink(theirs, place); }, ::geteuid()},
    };
    if (::geteuid() == 0) {
        cases.push_back({"another user's folder",
                         [](const fs::path& place) { ASSERT_TRUE(test::makeAnotherUsersFolder(place)); },
                         test::kAnotherUser});
    }
    test::ScopedEnvironment environment;
    environment.set("XDG_RUNTIME_DIR", std::nullopt);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path shared = root / c.what;
        fs::create_directories(shared);
        environment.set("TMPDIR", shared.string());
        const fs::path name = shared / ("com.brindlewick.quillframe-" + std::to_string(::geteuid()));
        c.take(name);

        SendService service;
        const auto content = windowWithMovie(Movie::noAudio, QStringLiteral("Sent all the same"));
        ASSERT_TRUE(
            test::processEventsUntil([&] { return *content->videoPrepared || !sheets->shown.empty(); }));
        ASSERT_TRUE(sheets->shown.empty()) << sheets->shown.front().sheet.informativeText.toStdString();
        const fs::path exported = content->exportSession().outputURL.value();
        EXPECT_EQ(exported.parent_path().parent_path(), shared);
        EXPECT_TRUE(exported.parent_path().filename().string().starts_with(name.filename().string() + "-"));
        struct stat folder {};
        ASSERT_EQ(::lstat(exported.parent_path().c_str(), &folder), 0);
        EXPECT_TRUE(S_ISDIR(folder.st_mode));
        EXPECT_EQ(folder.st_mode & 07777, 0700u);
        EXPECT_EQ(folder.st_uid, ::geteuid());

        press(*content);
        ASSERT_TRUE(runSend(*content));
        EXPECT_TRUE(*content->sent);
        EXPECT_TRUE(service.tweeted());
        EXPECT_TRUE(sheets->shown.empty());
        // What stood there was never used.
        struct stat taken {};
        ASSERT_EQ(::lstat(name.c_str(), &taken), 0);
        EXPECT_EQ(taken.st_uid, c.owner);
        EXPECT_TRUE(fs::is_empty(theirs));
        windowOf(*content)->window()->closeWithoutAsking();
        test::processPendingEvents();
    }
}

TEST_F(SendExportTest, AnExportReplacedBeforeItsEndCannotPrepareTheVideo) {
    const auto content = windowWithMovie(Movie::hd30, QStringLiteral("Replaced"));
    const std::shared_ptr<AssetExportSession> first = content->exportSession().session;
    ASSERT_TRUE(first);
    ASSERT_TRUE(endedOffTheMainQueue(first));

    // A new preparation before the first one's end reaches the window.
    content->audioPressed();
    const std::shared_ptr<AssetExportSession> second = content->exportSession().session;
    ASSERT_NE(second, first);
    test::processPendingEvents();
    EXPECT_FALSE(*content->videoPrepared);

    ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
    EXPECT_EQ(content->exportSession().session, second);
    EXPECT_TRUE(fs::exists(*content->exportSession().outputURL));
    EXPECT_TRUE(test::firstStream(test::probe(*content->exportSession().outputURL), "audio").is_null());
}

TEST_F(SendExportTest, ANewMovieIsNeverSentWithTheFormerMoviesExport) {
    // The first movie's export has ended; its completion has reached the
    // window, or is still on its way when the second movie opens.
    for (const bool completionApplied : {true, false}) {
        SCOPED_TRACE(completionApplied ? "completion applied" : "completion on its way");
        SendService service;
        const auto content = windowWithMovie(Movie::noAudio, QStringLiteral("The second movie"));
        const std::shared_ptr<AssetExportSession> first = content->exportSession().session;
        ASSERT_TRUE(first);
        const fs::path firstOutput = *content->exportSession().outputURL;
        const std::uint64_t firstTag = content->exportSession().tag;
        if (completionApplied) {
            ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
        } else {
            ASSERT_TRUE(endedOffTheMainQueue(first));
            ASSERT_FALSE(*content->videoPrepared);
        }

        // The second movie loads; its trim poll has not ticked yet, so
        // nothing of it is exported.
        content->openVideo(test::movie(Movie::fps60), false);
        EXPECT_FALSE(fs::exists(firstOutput));
        EXPECT_FALSE(*content->videoPrepared);
        EXPECT_FALSE(content->exportSession().outputURL);
        EXPECT_NE(content->exportSession().tag, firstTag);
        ASSERT_TRUE(test::processEventsUntil([&] { return content->avPlayerItem() && *content->canSend; }));
        test::processPendingEvents();
        EXPECT_FALSE(*content->videoPrepared) << "the first export's completion prepared the second movie";

        // A press now has no file to send: it waits for the second movie's
        // export, and sends nothing meanwhile.
        press(*content);
        test::processPendingEvents();
        EXPECT_FALSE(*content->notYetSent);
        EXPECT_TRUE(content->waitingToSend);
        EXPECT_FALSE(*content->videoPrepared);
        EXPECT_TRUE(sheets->shown.empty()) << sheets->shown.front().sheet.messageText.toStdString();
        EXPECT_EQ(service.logonChecks(), 0u);
        EXPECT_TRUE(service.commands().empty());

        // Once rated, the second movie's own export is sent: 2 s with sound,
        // where the first movie had 1 s without.
        rate(*content);
        ASSERT_TRUE(content->exportSession().outputURL);
        ASSERT_TRUE(runSend(*content));
        EXPECT_TRUE(*content->sent);
        ASSERT_TRUE(service.tweeted());
        const auto uploaded = service.uploadedMovie();
        EXPECT_NEAR(test::number(uploaded["format"]["duration"]), 2.0, 0.1);
        EXPECT_FALSE(test::firstStream(uploaded, "audio").is_null());
        windowOf(*content)->window()->closeWithoutAsking();
        test::processPendingEvents();
    }
}

}  // namespace
}  // namespace qf
