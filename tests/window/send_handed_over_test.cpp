// A movie the video editor handed over is a temporary file, which Quillframe
// deletes once no window shows it any more. Opened again, it shows in a
// second window as an ordinary movie: the file stays while either window
// shows it, whichever closes first, so that the other can still export and
// send it, and goes with the last (at quit too: see the launch's tests).

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <filesystem>
#include <memory>

#include "app/services.h"
#include "platform/qt/player/player_item.h"
#include "support/qt/event_loop.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/send_test_support.h"
#include "window/window_controller.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using media::MediaTime;
using test::Movie;
using test::SendService;

class SendHandedOverTest : public test::SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        test::storeAccounts({"alice"}, "alice");
    }

    // The user closes the window of content (its title bar's button, Ctrl+W),
    // answers "Video not yet sent" with Cancel, then closes it again and
    // answers Close.
    void closeAnswering(const MainViewController& content) {
        for (const int response : {1, 0}) {
            const auto controller = windowOf(content);
            ASSERT_NE(controller, nullptr);
            controller->window()->close();
            ASSERT_EQ(sheets->unanswered(), 1u);
            EXPECT_EQ(sheets->shown.back().sheet.messageText, "Video not yet sent");
            EXPECT_EQ(sheets->shown.back().sheet.buttons.at(response), response == 0 ? "Close" : "Cancel");
            sheets->answer(response);
            test::processPendingEvents();
        }
        EXPECT_EQ(windowOf(content), nullptr);
    }
};

TEST_F(SendHandedOverTest, AHandedOverMovieStaysUntilTheLastWindowShowingItIsDoneWithIt) {
    const fs::path movie = Services::tempDirURL().value() / "quillframe-clip.mov";
    for (const bool handedOverClosesFirst : {true, false}) {
        SCOPED_TRACE(handedOverClosesFirst ? "the window it was handed to closes first"
                                           : "the window that opened it again closes first");
        sheets->shown.clear();
        SendService service;
        fs::copy_file(test::movie(Movie::noAudio), movie, fs::copy_options::overwrite_existing);
        // Handed over, then opened again: the open road's second open of the
        // same file is an ordinary one, in a window of its own.
        const auto handedOver = newWindow();
        openAndRate(*handedOver, movie, true);
        const auto again = newWindow();
        openAndRate(*again, movie, false);
        ASSERT_TRUE(handedOver->avPlayerItem() && again->avPlayerItem());
        EXPECT_EQ(handedOver->tempUrl(), movie);
        EXPECT_EQ(again->tempUrl(), movie);

        const auto& first = handedOverClosesFirst ? handedOver : again;
        const auto& other = handedOverClosesFirst ? again : handedOver;
        closeAnswering(*first);
        EXPECT_TRUE(fs::exists(movie));

        // The other window exports a new selection from the file and sends it.
        const auto item = other->avPlayerItem();
        const std::int32_t scale = item->duration().timescale;
        item->setReversePlaybackEndTime(MediaTime::makeWithSeconds(0.1, scale));
        item->setForwardPlaybackEndTime(MediaTime::makeWithSeconds(0.9, scale));
        other->outlets.messageField->setPlainText(QStringLiteral("Cut in the editor"));
        press(*other);
        ASSERT_TRUE(runSend(*other));
        EXPECT_TRUE(*other->sent) << (sheets->shown.empty()
                                          ? std::string("not sent")
                                          : sheets->shown.back().sheet.informativeText.toStdString());
        EXPECT_TRUE(service.tweeted());
        EXPECT_TRUE(fs::exists(movie));

        // Sent, it closes without asking; the file goes with it.
        windowOf(*other)->window()->close();
        test::processPendingEvents();
        EXPECT_TRUE(WindowController::controllers().empty());
        EXPECT_FALSE(fs::exists(movie));
    }
}

}  // namespace
}  // namespace qf
