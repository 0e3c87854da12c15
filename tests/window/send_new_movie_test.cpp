// A send pressed while a new movie arrives in a window whose former movie was
// exported: the new movie is exported once it is rated, and the press waits
// for that export as a send waits for one under way, then sends the new
// movie's selection, never the former movie's file. A new movie that turns
// out to be one the window cannot send ends the wait.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>

#include <memory>

#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "support/qt/event_loop.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/send_test_support.h"
#include "window/window_controller.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::Movie;
using test::SendService;

const QString preparingNothingYet = QStringLiteral("\rPreparing video... 0%");

// When, on the new movie's way in, the press comes.
enum class PressAt {
    // Right after the drop: the window has loaded the movie as it took it,
    // and the player has yet to open it (it reports that on a later turn of
    // the main queue).
    loading,
    // Once the player is ready to play it, before the trim poll rates it.
    playerReady,
};

class SendNewMovieTest : public test::SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        test::storeAccounts({"alice"}, "alice");
    }

    // A window whose first movie (1 s, 320 × 240, no sound) has been exported.
    std::shared_ptr<MainViewController> windowWithExportedMovie() {
        auto content = windowWithMovie(Movie::noAudio, QStringLiteral("The movie dropped last"));
        EXPECT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
        return content;
    }

    // Drags movie onto the window and drops it there, as from the file manager.
    static void drop(MainViewController& window, const fs::path& movie) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(QFile::decodeName(movie.c_str()))});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.outlets.mainView, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.outlets.mainView, &drop);
        ASSERT_TRUE(drop.isAccepted());
    }

    // Drops movie and presses send at the given moment, the poll's clock
    // standing still, the sound switched off just before when asked; the
    // press then waits for the movie's export.
    void dropAndPress(MainViewController& window, Movie movie, PressAt at, bool switchSoundOff = false) {
        drop(window, test::movie(movie));

        if (at == PressAt::playerReady) {
            ASSERT_TRUE(test::processEventsUntil([&] {
                return window.avPlayerItem() &&
                       window.avPlayerItem()->status().get() == PlayerStatus::readyToPlay;
            }));
        }
        if (switchSoundOff) window.outlets.audioButton->click();
        press(window);
        EXPECT_EQ(window.avPlayerItem()->status().get(),
                  at == PressAt::loading ? PlayerStatus::unknown : PlayerStatus::readyToPlay);

        // Nothing rated, nothing exported (not even for the sound switch:
        // the rating has yet to find whether the movie can be sent at all,
        // and with what selection): the press waits, and says so.
        EXPECT_EQ(window.trimPollRetries(), 0);
        EXPECT_FALSE(window.exportSession().outputURL.has_value());
        EXPECT_TRUE(window.waitingToSend);
        EXPECT_FALSE(*window.notYetSent);
        EXPECT_TRUE(*window.canSend) << "a press stops the send";
        EXPECT_EQ(*window.trimMessageText, preparingNothingYet);
    }

    static void expectBackToIdle(const MainViewController& window) {
        EXPECT_TRUE(*window.notYetSent);
        EXPECT_FALSE(window.waitingToSend);
        EXPECT_TRUE(*window.canTweet);
        EXPECT_FLOAT_EQ(window.outlets.sendButton->percent(), 0.0f);
    }

    void close(const MainViewController& window) {
        windowOf(window)->window()->closeWithoutAsking();
        test::processPendingEvents();
        sheets->shown.clear();
    }
};

TEST_F(SendNewMovieTest, APressAsANewMovieArrivesSendsItsSelection) {
    struct Case {
        const char* name;
        Movie movie;
        PressAt at;
        bool switchSoundOff;
        double seconds;  // the selection the rating makes
        bool sound;
    };
    const Case cases[] = {
        {"pressed as it loads", Movie::hd30, PressAt::loading, false, 2, true},
        {"pressed once the player is ready", Movie::hd30, PressAt::playerReady, false, 2, true},
        {"the sound switched off and pressed once the player is ready", Movie::hd30, PressAt::playerReady,
         true, 2, false},
        // The rating selects the first 140 seconds, and moves the trim points
        // to do so.
        {"a long movie pressed as it loads", Movie::long150, PressAt::loading, false, 140, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SendService service;
        const auto content = windowWithExportedMovie();
        const fs::path formerExport = content->exportSession().outputURL.value();

        dropAndPress(*content, c.movie, c.at, c.switchSoundOff);
        EXPECT_FALSE(fs::exists(formerExport));
        test::processPendingEvents();
        EXPECT_EQ(service.logonChecks(), 0u);

        // The rating exports the movie, and the export's end sends it.
        rate(*content);
        EXPECT_FALSE(content->trimming) << "the selection moved while the send waited";
        ASSERT_TRUE(runSend(*content));
        ASSERT_TRUE(sheets->shown.empty()) << sheets->shown.front().sheet.messageText.toStdString();
        ASSERT_TRUE(*content->sent);
        EXPECT_EQ(service.logonChecks(), 1u);
        const auto commands = service.commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "INIT"), 1);
        EXPECT_EQ(std::count(commands.begin(), commands.end(), "TWEET"), 1);

        const auto uploaded = service.uploadedMovie();
        EXPECT_NEAR(test::number(uploaded["format"]["duration"]), c.seconds, 0.1);
        EXPECT_EQ(!test::firstStream(uploaded, "audio").is_null(), c.sound);
        EXPECT_NE(test::firstStream(uploaded, "video")["width"], 320) << "the former movie was sent";
        close(*content);
    }
}

TEST_F(SendNewMovieTest, AWaitingPressEndsWhenTheNewMovieCannotBeSent) {
    // Too short: the rating says why, and the window neither sends nor trims.
    for (const bool switchSoundOff : {false, true}) {
        SCOPED_TRACE(switchSoundOff ? "too short, the sound switched off first" : "too short");
        SendService service;
        const auto content = windowWithExportedMovie();
        dropAndPress(*content, Movie::short09, switchSoundOff ? PressAt::playerReady : PressAt::loading,
                     switchSoundOff);
        rate(*content);
        expectBackToIdle(*content);
        EXPECT_EQ(content->trimState, TrimState::tooShort);
        EXPECT_TRUE(content->trimMessageText->value_or(QString()).startsWith("This video is too short"));
        EXPECT_FALSE(*content->canSend);
        EXPECT_FALSE(*content->canMute);
        EXPECT_FALSE(content->trimming);
        EXPECT_FALSE(content->exportSession().outputURL);
        test::processPendingEvents();
        EXPECT_TRUE(sheets->shown.empty());
        EXPECT_TRUE(service.commands().empty());
        close(*content);
    }
    // Sound only: the window refuses it, and takes the next movie.
    {
        SendService service;
        const auto content = windowWithExportedMovie();
        dropAndPress(*content, Movie::soundOnly, PressAt::loading);
        ASSERT_TRUE(test::processEventsUntil([&] { return !sheets->shown.empty(); }));
        EXPECT_EQ(sheets->shown.back().sheet.messageText, "This movie has no picture.");
        expectBackToIdle(*content);
        EXPECT_TRUE(content->available());
        EXPECT_FALSE(content->trimMessageText->has_value());
        openAndRate(*content, test::movie(Movie::noAudio));
        EXPECT_TRUE(content->trimming);
        EXPECT_TRUE(service.commands().empty());
        close(*content);
    }
    // Never rated: the player view cannot begin trimming (here it trims
    // already), so the poll gives up, and the window says that it did.
    {
        SendService service;
        const auto content = windowWithExportedMovie();
        dropAndPress(*content, Movie::hd30, PressAt::playerReady);
        ASSERT_TRUE(content->outlets.avPlayerView->beginTrimming([](TrimResult) {}));
        for (int tick = 0; tick <= MainViewController::trimPollMaximumRetries; ++tick) {
            EXPECT_TRUE(content->waitingToSend) << "tick " << tick;
            time.clock->advance(MainViewController::trimPollInterval);
            test::processPendingEvents();
        }
        ASSERT_EQ(sheets->shown.size(), 1u);
        EXPECT_EQ(sheets->shown.back().sheet.messageText, "The video could not be prepared for sending.");
        EXPECT_EQ(sheets->shown.back().sheet.informativeText, "The movie did not become ready to play.");
        expectBackToIdle(*content);
        EXPECT_FALSE(content->trimMessageText->has_value());
        EXPECT_FALSE(content->exportSession().outputURL);
        test::processPendingEvents();
        EXPECT_EQ(service.logonChecks(), 0u);
        EXPECT_TRUE(service.commands().empty());

        // A later press is not lost either: it says the same.
        ASSERT_TRUE(*content->canSend);
        press(*content);
        test::processPendingEvents();
        ASSERT_EQ(sheets->shown.size(), 2u);
        EXPECT_EQ(sheets->shown.back().sheet.informativeText, "The movie did not become ready to play.");
        expectBackToIdle(*content);
        EXPECT_TRUE(service.commands().empty());
        close(*content);
    }
}

}  // namespace
}  // namespace qf
