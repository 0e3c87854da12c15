/*
 * Drives a main window's controller through each way a movie reaches it and checks the
 * controller's observable state, its outlets, the sheets it shows and the files left on disk.
 * Covered here are opening and rating, trimming a long movie on its own, refusing unreadable,
 * special or pictureless files, and replacing one movie with another. Each test builds a
 * controller with the fixture's newWindow and opens a path with openAndRate or openVideo, then
 * reads properties such as trimState, showDropZone or tempUrl. Time moves only when a test
 * advances the fixture's manual clock and pumps events, so resize animations and the trim poll run
 * exactly when a test lets them. A path opened with the third argument true is handed over, and
 * the window deletes it, so tests hand over copies made by temporaryCopy.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

#include <future>
#include <memory>

#include "app/services.h"
#include "platform/core/locations.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/recent_documents.h"
#include "platform/qt/value_label.h"
#include "support/named_pipe.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"
#include "video/movie_fixtures.h"
#include "window/colours.h"
#include "window/image_button.h"
#include "window/main_view_controller.h"
#include "window/overlay_view.h"
#include "window/video_view.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using media::MediaTime;
using test::Movie;

// The notice expected when a movie over the limit is trimmed on opening; its breaks are '\r',
// which the on-screen label shows as newlines.
const QString autoTrimText = QStringLiteral(
    "Due to Twitter restrictions,\ronly the first 140 seconds will be sent.\rUse the trim tools to refine "
    "your "
    "selection.");
// Expected once the user's own selection runs past the limit, as opposed to the automatic trim.
const QString selectionText = QStringLiteral(
    "Due to Twitter restrictions,\ronly the first 140 seconds of your\rselection will be sent.");
// Expected for a movie under one second, which can be neither trimmed nor sent.
const QString tooShortText = QStringLiteral(
    "This video is too short to send.\rVideos sent to Twitter must be\rat least 1 second long.");

// Adds helpers to WindowTest, which provides newWindow, openAndRate, rate, the recorded sheets and
// the manual clock used below.
class VideoRoadTest : public test::WindowTest {
protected:
    // The top-level MainWindow that holds a controller, used to read its title or close it.
    MainWindow* windowOfContent(const MainViewController& content) { return windowOf(content)->window(); }

    // A copy of movie that the window may delete.
    fs::path temporaryCopy(Movie movie, const std::string& name) {
        // The copy goes under the temporary home, so a window that deletes it never touches the
        // shared fixture movie.
        fs::path copy = test::TempHome::path() / name;
        // overwrite_existing lets loops reuse the same name on each round without failing.
        fs::copy_file(test::movie(movie), copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // Checks the four properties a rating sets together; only state, alert and text vary between
    // cases, since the colour is expected to be the warning colour even when no message is shown.
    void expectRated(const MainViewController& content, TrimState state, bool alert,
                     const std::optional<QString>& text) {
        EXPECT_EQ(content.trimState, state);
        // These properties are observable values, hence the dereference to compare their current
        // contents.
        EXPECT_EQ(*content.showTrimAlertImage, alert);
        EXPECT_EQ(*content.trimMessageText, text);
        EXPECT_EQ(*content.trimMessageColour, Colours::warning());
    }
};

// A short movie opened directly rates ok with no alert, keeps trimming on, shows its player and is
// named and recorded as a recent document.
TEST_F(VideoRoadTest, AMovieIsLoadedRatedAndTrimmed) {
    const auto content = newWindow();
    const fs::path movie = test::movie(Movie::rampMP4);
    openAndRate(*content, movie);

    // A window that shows a movie is no longer offered as the available one.
    EXPECT_FALSE(content->available());
    EXPECT_TRUE(*content->hasVideo);
    EXPECT_TRUE(*content->canMute);
    EXPECT_FALSE(*content->showDropZone);
    EXPECT_FALSE(content->outlets.dropzoneImage->isVisible());
    EXPECT_EQ(content->sourceUrl(), movie);
    // Opened without handing it over, so the window holds no temporary file.
    EXPECT_FALSE(content->tempUrl());
    expectRated(*content, TrimState::ok, false, std::nullopt);
    EXPECT_TRUE(content->trimming);

    PlayerView* view = content->outlets.avPlayerView;
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->trimming().get());
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(view->player()->currentItem(), content->avPlayerItem());
    // A real file names the window; compare the handed-over case, where the title stays the app's
    // name.
    EXPECT_EQ(windowOfContent(*content)->windowTitle(), "ramp.mp4");
    EXPECT_EQ(content->videoDimensions(), QSizeF(160, 120));
    EXPECT_EQ(content->outlets.videoView->pictureSize(), QSizeF(160, 120));
    const QRect picture = view->geometry();
    // 160 × 120 is 4:3; the view's pixel geometry may round, hence the 0.02 tolerance.
    EXPECT_NEAR(static_cast<double>(picture.width()) / picture.height(), 4.0 / 3.0, 0.02);

    // The desktop's recent documents list it.
    const std::string recent = test::readFile(*RecentDocuments::storePath());
    // The store holds the file's URL in encoded form, so the path is turned into the same form
    // before searching.
    EXPECT_NE(recent.find(QUrl::fromLocalFile(QFile::decodeName(movie.c_str())).toEncoded().toStdString()),
              std::string::npos);

    // A selection under a second is accepted (the export lengthens it).
    auto item = content->avPlayerItem();
    // Reverse end 2 s and forward end 2.5 s at 600 ticks give a 0.5 s selection; rateTrimLength
    // alone would call that tooShort, yet the window's rating stays ok.
    item->setReversePlaybackEndTime(MediaTime::makeWithSeconds(2, 600));
    item->setForwardPlaybackEndTime(MediaTime::makeWithSeconds(2.5, 600));
    expectRated(*content, TrimState::ok, false, std::nullopt);
}

// long150 runs past the 140 s limit, so opening it trims it at once and warns.
TEST_F(VideoRoadTest, ALongMovieIsTrimmedToItsFirst140Seconds) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::long150));
    const auto item = content->avPlayerItem();
    ASSERT_TRUE(item);
    expectRated(*content, TrimState::autoTrimmed, true, autoTrimText);
    // The automatic trim spans the movie from zero to exactly 140 s.
    EXPECT_EQ(item->reversePlaybackEndTime().get(), MediaTime::zero());
    EXPECT_EQ(item->forwardPlaybackEndTime().get(), MediaTime::makeWithSeconds(140, 1));
    EXPECT_TRUE(content->trimming);
    EXPECT_TRUE(content->outlets.trimAlertImage->isVisible());
    // The label shows the same notice with its '\r' breaks turned into newlines.
    EXPECT_EQ(content->outlets.trimMessage->value(), QString(autoTrimText).replace('\r', '\n'));

    // Moving the handles rates the selection.
    item->setReversePlaybackEndTime(MediaTime::makeWithSeconds(5, 1000));
    // 150 − 5 = 145 s, over the limit: rated tooLong with the selection notice, not the automatic
    // one.
    item->setForwardPlaybackEndTime(MediaTime::makeWithSeconds(150, 1000));
    expectRated(*content, TrimState::tooLong, true, selectionText);
    // 150 − 10 = 140 s exactly, which is within the limit, so the state returns to ok and the
    // alert image hides.
    item->setReversePlaybackEndTime(MediaTime::makeWithSeconds(10, 1000));
    expectRated(*content, TrimState::ok, false, std::nullopt);
    EXPECT_FALSE(content->outlets.trimAlertImage->isVisible());
}

// A movie under a second is warned about, cannot be muted, never enters trimming and cannot be
// sent.
TEST_F(VideoRoadTest, AMovieUnderASecondIsWarnedAndNeverTrimmed) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::short09));
    expectRated(*content, TrimState::tooShort, true, tooShortText);
    EXPECT_FALSE(*content->canMute);
    EXPECT_FALSE(content->outlets.audioButton->isEnabled());
    EXPECT_FALSE(content->trimming);

    // With an account present, the refusal to send comes from the movie, not from a missing login.
    content->currentTwitterAccount = std::make_shared<TwitterAccount>("token", "secret", "someone");
    content->setSendEnabledState();
    EXPECT_FALSE(*content->canSend);

    // Advancing the manual clock twelve seconds lets any delayed timer fire; the player view must
    // still not switch trimming on.
    time.clock->advance(std::chrono::seconds(12));
    test::processPendingEvents();
    EXPECT_FALSE(content->outlets.avPlayerView->trimming().get());
}

TEST_F(VideoRoadTest, AMovieThatCannotBeReadIsReportedAndTheDropZoneReturns) {
    // A text file and an empty file, each handed over as a temporary file.
    for (const Movie unreadable : {Movie::textFile, Movie::empty}) {
        SCOPED_TRACE(test::movie(unreadable).filename().string());
        // The sheet record belongs to the fixture, so it is cleared each round to count only this
        // case's sheets.
        sheets->shown.clear();
        const auto content = newWindow();
        const fs::path copy =
            temporaryCopy(unreadable, "handed-over" + test::movie(unreadable).extension().string());
        // True hands the copy over, so the window owns it and must delete it on refusal.
        openAndRate(*content, copy, true);
        test::processPendingEvents();

        // Exactly one sheet: the refusal is reported once.
        ASSERT_EQ(sheets->shown.size(), 1u);
        EXPECT_EQ(sheets->shown.back().sheet.messageText, "This movie cannot be opened.");
        EXPECT_TRUE(
            sheets->shown.back().sheet.informativeText.contains(QFile::decodeName(copy.filename().c_str())));
        EXPECT_TRUE(*content->showDropZone);
        EXPECT_TRUE(content->outlets.dropzoneImage->isVisible());
        EXPECT_TRUE(content->available());
        EXPECT_FALSE(*content->hasVideo);
        EXPECT_FALSE(content->avPlayerItem());
        EXPECT_FALSE(content->outlets.avPlayerView);
        EXPECT_FALSE(fs::exists(copy));  // the handed-over file is gone
        // With nothing shown, the title goes back to the application's name.
        EXPECT_EQ(windowOfContent(*content)->windowTitle(), "Quillframe");

        // The window takes the next movie as if nothing had happened.
        EXPECT_EQ(WindowController::getAvailableController(), content);
        // A good movie now opens in the same window without raising another sheet.
        openAndRate(*content, test::movie(Movie::noAudio));
        EXPECT_TRUE(content->trimming);
        EXPECT_EQ(sheets->shown.size(), 1u);
        // Closed and events pumped so its teardown finishes before the next round builds a new
        // window.
        windowOfContent(*content)->closeWithoutAsking();
        test::processPendingEvents();
    }
}

// Every road ends in the window's openVideo, a sharing window's too: a path
// that names no regular file is refused there at once, before anything reads
// it (opening a pipe waits for a writer, and a device such as /dev/zero never
// ends). A pipe handed over as the window's own file is deleted like any.
TEST_F(VideoRoadTest, APipeOrADeviceIsRefusedAtOnceWithoutBeingRead) {
    // One folder holds two pipes and a link to a device, each named like a movie, so no extension
    // check can tell them apart.
    const fs::path folder = test::freshFolder("video-road/special");
    // Opened as the user's own file, it must survive; readerCame later tells whether anything
    // opened it for reading.
    const test::NamedPipe pipe(folder / "clip.mov");
    // Handed over as a temporary file, so the refusal also deletes it.
    const test::NamedPipe handedOver(folder / "handed-over.mov");
    // A link with a movie's name: the refusal must follow it to the device it points at.
    fs::create_symlink("/dev/zero", folder / "zero.mov");
    struct Case {
        fs::path path;
        bool fromTempFile;
    };
    // Each kind of path is tried directly and, for a pipe, also as a handed-over file.
    const Case cases[] = {
        {pipe.path(), false},
        {handedOver.path(), true},
        {folder / "zero.mov", false},
        {"/dev/zero", false},
    };
    // A single window takes every case, so each refusal must leave it ready for the next.
    const auto content = newWindow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        sheets->shown.clear();
        // No events are pumped before the checks: the refusal happens inside openVideo itself.
        content->openVideo(c.path, c.fromTempFile);
        ASSERT_EQ(sheets->shown.size(), 1u);
        EXPECT_EQ(sheets->shown.back().sheet.messageText, "This movie cannot be opened.");
        EXPECT_TRUE(sheets->shown.back().sheet.informativeText.contains(
            QFile::decodeName(c.path.filename().c_str())));
        EXPECT_TRUE(content->available());
        EXPECT_TRUE(*content->showDropZone);
        EXPECT_FALSE(content->avPlayerItem());
        EXPECT_FALSE(content->outlets.avPlayerView);
        EXPECT_FALSE(content->sourceUrl());
        EXPECT_EQ(windowOfContent(*content)->windowTitle(), "Quillframe");
    }
    // Only the handed-over pipe is removed; the user's own pipe stays.
    EXPECT_FALSE(fs::exists(handedOver.path()));
    EXPECT_TRUE(fs::exists(pipe.path()));

    // The window takes the next movie as if nothing had happened.
    sheets->shown.clear();
    openAndRate(*content, test::movie(Movie::noAudio));
    EXPECT_TRUE(content->trimming);
    EXPECT_TRUE(sheets->shown.empty());
    // Neither pipe was ever opened for reading, which would have waited for a writer.
    EXPECT_FALSE(pipe.readerCame());
    EXPECT_FALSE(handedOver.readerCame());
}

// The displayed size accounts for rotation and pixel aspect, while videoDimensions keeps the
// natural size.
TEST_F(VideoRoadTest, ThePictureKeepsItsDisplayedShape) {
    struct Case {
        Movie movie;
        QSizeF natural;
        QSizeF shown;
    };
    const Case cases[] = {
        {Movie::rotatedPhone, {320, 180}, {180, 320}},
        {Movie::anamorphic, {853, 480}, {853, 480}},  // 720 × 480 at 32:27
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::movie(c.movie).filename().string());
        const auto content = newWindow();
        openAndRate(*content, test::movie(c.movie));
        // videoDimensions reports the natural size, pictureSize the displayed one; the 1-pixel
        // tolerance allows rounding of non-integer sizes.
        EXPECT_EQ(content->videoDimensions(), c.natural);
        const QSizeF shown = content->outlets.videoView->pictureSize();
        EXPECT_NEAR(shown.width(), c.shown.width(), 1.0);
        EXPECT_NEAR(shown.height(), c.shown.height(), 1.0);
        const QRect picture = content->outlets.avPlayerView->geometry();
        // The player view keeps the displayed aspect within 0.02, whatever size the window has.
        EXPECT_NEAR(static_cast<double>(picture.width()) / picture.height(),
                    c.shown.width() / c.shown.height(), 0.02);
        EXPECT_TRUE(content->outlets.avPlayerView->isVisible());
    }
}

// The player appears as soon as the movie opens; the window changes size only once the resize
// animation's time has passed on the manual clock.
TEST_F(VideoRoadTest, ThePictureShowsAtOnceAndTheWindowThenGrowsToIt) {
    const auto content = newWindow();
    QWidget* window = windowOfContent(*content);
    const QSize before = window->size();
    // Opened without waiting for a rating, to see the view before anything loads.
    content->openVideo(test::movie(Movie::anamorphic), false);
    // The player is on show from the opening: the video view's colour until
    // its first picture, then the picture, in the window as it is.
    ASSERT_TRUE(content->outlets.avPlayerView);
    EXPECT_TRUE(content->outlets.avPlayerView->isVisible());
    // Waits for the first presented frame and a ready item, so the check below sees the picture
    // itself.
    ASSERT_TRUE(test::processEventsUntil([&] {
        return content->outlets.avPlayerView && content->outlets.avPlayerView->presentedFrameCount() > 0 &&
               content->avPlayerItem() &&
               content->avPlayerItem()->status().get() == PlayerStatus::readyToPlay;
    }));
    test::processPendingEvents();
    EXPECT_TRUE(content->outlets.avPlayerView->isVisible());
    EXPECT_EQ(window->size(), before) << "nothing grows before the animation's time has passed";
    // Then the window takes the picture's shape (853 × 480 on screen).
    time.clock->advance(MainViewController::resizeDuration);
    test::processPendingEvents();
    EXPECT_NE(window->size(), before);
    EXPECT_TRUE(content->outlets.avPlayerView->isVisible());
}

// A second handed-over movie deletes the first's file, destroys its player view and clears the
// sent flag.
TEST_F(VideoRoadTest, ASecondMovieReplacesTheFirstAndItsTemporaryFile) {
    const auto content = newWindow();
    const fs::path first = temporaryCopy(Movie::noAudio, "first.mp4");
    openAndRate(*content, first, true);
    EXPECT_EQ(content->tempUrl(), first);
    EXPECT_EQ(windowOfContent(*content)->windowTitle(), "Quillframe");  // a temporary file names nothing
    // QPointer turns null once the view is deleted, so its destruction can be checked without a
    // dangling pointer.
    QPointer<PlayerView> firstView = content->outlets.avPlayerView.data();
    // Marked sent, so the reset below shows the new movie starts afresh.
    content->sent.set(true);

    const fs::path second = temporaryCopy(Movie::rampMP4, "second.mp4");
    openAndRate(*content, second, true);
    // The first temporary file is removed once its movie is replaced; the second stays while
    // shown.
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_TRUE(firstView.isNull());
    EXPECT_FALSE(*content->sent);
    EXPECT_EQ(content->sourceUrl(), second);

    // The window takes its temporary file with it.
    windowOfContent(*content)->closeWithoutAsking();
    test::processPendingEvents();
    // Closing the window deletes the temporary file it still showed.
    EXPECT_FALSE(fs::exists(second));
}

// A temporary movie opened again under any name (here through a link to its
// folder) is the same movie: every window that opens it shows it, the one
// that shows it already too (a drop on it, say), and the file goes once none
// does.
TEST_F(VideoRoadTest, ATemporaryMovieOpenedAgainUnderAnyNameStaysWhileAWindowShowsIt) {
    // The movie sits in the application's temporary folder, and a link to that folder gives the
    // same file a second path.
    const fs::path movie = Services::tempDirURL().value() / "quillframe-again.mov";
    fs::copy_file(test::movie(Movie::noAudio), movie, fs::copy_options::overwrite_existing);
    const fs::path link = test::TempHome::path() / "renders";
    // Any link left from an earlier run is removed first, since create_directory_symlink fails if
    // the name exists.
    fs::remove(link);
    fs::create_directory_symlink(movie.parent_path(), link);
    const fs::path linked = link / movie.filename();

    const auto window = newWindow();
    // Handed over first, then opened again through the link without handing it over; the window
    // still records the real temporary path.
    openAndRate(*window, movie, true);
    openAndRate(*window, linked, false);
    ASSERT_TRUE(window->avPlayerItem());
    EXPECT_EQ(window->tempUrl(), movie);
    EXPECT_TRUE(fs::exists(movie));

    const auto second = newWindow();
    // Another window opening the linked name also takes the file as its temporary one.
    openAndRate(*second, linked, false);
    EXPECT_EQ(second->tempUrl(), movie);
    windowOfContent(*window)->closeWithoutAsking();
    test::processPendingEvents();
    // Closing the first window keeps the file because the second still shows it.
    EXPECT_TRUE(fs::exists(movie));

    // Another movie in its place: no window shows the file any more.
    openAndRate(*second, test::movie(Movie::rampMP4), false);
    EXPECT_FALSE(second->tempUrl());
    // The last window to show it moved on, so the file is deleted.
    EXPECT_FALSE(fs::exists(movie));
}

// A press and release of Space with widget's focus.
void typeSpace(QWidget* widget) {
    // sendEvent delivers each event straight to the widget, so no real focus or active window is
    // needed; the " " text lets a text field insert it.
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent key(type, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        QApplication::sendEvent(widget, &key);
    }
}

// Space types into the tweet field and clicks the sound button; elsewhere in the window it toggles
// playback.
TEST_F(VideoRoadTest, SpacePlaysAndPausesTheMovieOutsideTheTweetField) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::rampMP4));
    ASSERT_TRUE(content->outlets.avPlayerView);
    const std::shared_ptr<Player> player = content->outlets.avPlayerView->player();
    MainWindow* window = windowOfContent(*content);

    // The tweet field types it; the sound button presses itself.
    typeSpace(content->outlets.messageField);
    // The field took the space as text rather than passing it on.
    EXPECT_EQ(content->outlets.messageField->toPlainText(), " ");
    typeSpace(content->outlets.audioButton);
    // The press and release clicked the button, turning includeAudio off.
    EXPECT_FALSE(*content->includeAudio);
    // The always-false predicate just pumps events for 300 ms, giving any wrongly started playback
    // time to show before it is checked.
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_FALSE(player->playing().get());

    // Anywhere else it plays and pauses.
    typeSpace(window);
    // Space sent to the window starts playback, and sent to the player view then stops it.
    ASSERT_TRUE(test::processEventsUntil([&] { return player->playing().get(); }));
    typeSpace(content->outlets.avPlayerView);
    ASSERT_TRUE(test::processEventsUntil([&] { return !player->playing().get(); }));
}

// With notYetSent cleared, openVideo leaves the current movie in place.
TEST_F(VideoRoadTest, NothingOpensOnceASendHasStarted) {
    const auto content = newWindow();
    openAndRate(*content, test::movie(Movie::noAudio));
    content->notYetSent.set(false);
    content->openVideo(test::movie(Movie::rampMP4), false);
    EXPECT_EQ(content->sourceUrl(), test::movie(Movie::noAudio));

    // A send ends trimming mode for good.
    content->waitingToSend = true;
    content->stopTrimming();
    test::processPendingEvents();
    EXPECT_FALSE(content->trimming);
    EXPECT_FALSE(content->outlets.avPlayerView->trimming().get());
}

// Sound-only and undecodable movies are refused on opening with their own messages, and nothing is
// exported or converted.
TEST_F(VideoRoadTest, AMovieWithNoPictureToSendIsRefusedWhenOpened) {
    struct Case {
        const char* name;
        Movie movie;
        QString message;
    };
    const Case cases[] = {
        // Sound alone would go to the service as a sound file, which it refuses.
        {"sound only", Movie::soundOnly, QStringLiteral("This movie has no picture.")},
        // Converting it needs the decoder that is missing: no conversion runs.
        {"a picture no decoder reads", Movie::undecodable, QStringLiteral("This movie cannot be opened.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheets->shown.clear();
        const auto content = newWindow();
        const fs::path copy =
            temporaryCopy(c.movie, std::string("handed-over") + test::movie(c.movie).extension().string());
        openAndRate(*content, copy, true);
        test::processPendingEvents();

        ASSERT_EQ(sheets->shown.size(), 1u);
        EXPECT_EQ(sheets->shown.back().sheet.messageText, c.message);
        EXPECT_TRUE(
            sheets->shown.back().sheet.informativeText.contains(QFile::decodeName(copy.filename().c_str())));
        EXPECT_TRUE(*content->showDropZone);
        EXPECT_TRUE(content->available());
        EXPECT_FALSE(content->avPlayerItem());
        EXPECT_FALSE(content->outlets.avPlayerView);
        EXPECT_FALSE(content->outlets.overlayView->isVisible());
        // No export session exists, so nothing was sent for export.
        EXPECT_FALSE(content->exportSession().session);  // nothing was exported
        EXPECT_FALSE(fs::exists(copy));
        const auto container = applicationGroupContainer();
        // The container is absent or empty, so no conversion wrote any output.
        EXPECT_TRUE(!container || !fs::exists(*container) || fs::is_empty(*container));  // nor converted
        windowOfContent(*content)->closeWithoutAsking();
        test::processPendingEvents();
    }
}

// The decodability check runs beside the player's loading: whatever the
// player finds first, nothing is refused, rated or exported before the check
// has answered, and its verdict comes first.
TEST_F(VideoRoadTest, ThePlayersVerdictsAndTheExportWaitForTheDecodabilityCheck) {
    // undecodable is what the stubbed check returns; refusal is the sheet text expected once it
    // has, or none.
    struct Case {
        const char* name;
        Movie movie;
        bool undecodable;  // the check's answer
        std::optional<QString> refusal;
    };
    const Case cases[] = {
        {"a movie the check refuses", Movie::rampMP4, true, QStringLiteral("This movie cannot be opened.")},
        {"a movie the check passes", Movie::rampMP4, false, std::nullopt},
        {"sound only", Movie::soundOnly, false, QStringLiteral("This movie has no picture.")},
        {"sound only the check refuses", Movie::soundOnly, true,
         QStringLiteral("This movie cannot be opened.")},
        {"no movie at all", Movie::textFile, false, QStringLiteral("This movie cannot be opened.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheets->shown.clear();
        const auto content = newWindow();
        // The promise is shared so both the stubbed check and the release guard can reach it.
        auto answer = std::make_shared<std::promise<bool>>();
        // The stub blocks on the shared future until the test answers, holding the check open
        // while the player loads.
        content->movieNeedsConverting = [asked = answer->get_future().share()](const fs::path&) {
            return asked.get();
        };
        // The check's thread goes on whatever this case finds.
        const std::shared_ptr<void> release(nullptr, [answer, c](void*) {
            // If the answer was already set below, set_value throws future_error, which is
            // ignored.
            try {
                answer->set_value(c.undecodable);
            } catch (const std::future_error&) {
            }
        });
        const fs::path copy = temporaryCopy(c.movie, "held" + test::movie(c.movie).extension().string());
        content->openVideo(copy, false);

        // The player has its verdict, and the trim poll comes round many
        // times, while the check has yet to answer.
        ASSERT_TRUE(test::processEventsUntil([&] {
            return content->avPlayerItem() &&
                   content->avPlayerItem()->status().get() != PlayerStatus::unknown;
        }));
        // Five poll intervals on the manual clock; the poll's retry count staying zero shows it
        // was held rather than counting attempts.
        for (int tick = 0; tick < 5; ++tick) {
            time.clock->advance(MainViewController::trimPollInterval);
            test::processPendingEvents();
        }
        // Nothing refused, rated or exported yet, and the window is still taken by this movie.
        EXPECT_TRUE(sheets->shown.empty());
        EXPECT_TRUE(content->avPlayerItem());
        EXPECT_FALSE(content->available());
        EXPECT_EQ(content->trimPollRetries(), 0);
        EXPECT_FALSE(content->exportSession().session);

        // Only after the answer does rate see a rating, a refusal or an export start.
        answer->set_value(c.undecodable);
        rate(*content);
        // A refusal from the check wins over the player's own finding, as in the sound-only case
        // the check refuses.
        if (c.refusal) {
            ASSERT_EQ(sheets->shown.size(), 1u);
            EXPECT_EQ(sheets->shown.back().sheet.messageText, *c.refusal);
            EXPECT_TRUE(content->available());
            EXPECT_FALSE(content->avPlayerItem());
            EXPECT_FALSE(content->exportSession().session);
        } else {
            EXPECT_TRUE(sheets->shown.empty());
            EXPECT_TRUE(content->trimming);
            EXPECT_TRUE(content->exportSession().session);
        }
        windowOfContent(*content)->closeWithoutAsking();
        test::processPendingEvents();
    }
}

}  // namespace
}  // namespace qf
