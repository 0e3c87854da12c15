/*
 * Tests for how main windows are listed, placed and sized. The fixture-derived WindowListTest
 * reaches each MainViewController's window through windowOf and closes it with a pending-event
 * flush, so any close work queued on the main loop has run before a test checks the result. The
 * list tests go through WindowController's static functions and check its shared controllers()
 * list, cascade offsets and the fixture's termination count. The WindowSizing tests call the free
 * geometry functions windowGeometryForPicture, cascadedFrame and keepInside directly with
 * table-driven cases, needing no window at all.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <memory>
#include <ostream>
#include <vector>

#include "support/qt/event_loop.h"
#include "support/qt/screen_size.h"
#include "video/movie_fixtures.h"
#include "window/main_view_controller.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

// Points and rectangles in failures as their coordinates.
void PrintTo(const QPoint& point, std::ostream* out) { *out << point.x() << "," << point.y(); }
void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

namespace qf {
namespace {

using test::Movie;

class WindowListTest : public test::WindowTest {
protected:
    MainWindow* windowOfContent(const MainViewController& content) { return windowOf(content)->window(); }
    QPoint topLeft(const MainViewController& content) {
        return windowOfContent(content)->frameGeometry().topLeft();
    }
    // Flushes pending events after closing so that anything the close schedules on the main queue,
    // such as removal from the list or termination, has happened before the test checks it.
    void close(const MainViewController& content) {
        windowOfContent(content)->close();
        test::processPendingEvents();
    }
};

TEST_F(WindowListTest, FirstIsCentredAndTheNextCascadeFromTheLast) {
    const auto a = newWindow();
    MainWindow* windowA = windowOfContent(*a);
    EXPECT_EQ(windowA->size(), QSize(1280, 720));
    EXPECT_TRUE(windowA->isVisible());
    EXPECT_EQ(windowA->windowTitle(), "Quillframe");
    // Centred, give or take the window's frame.
    const QPoint screenCentre = windowA->screen()->availableGeometry().center();
    EXPECT_LE((windowA->frameGeometry().center() - screenCentre).manhattanLength(), 6);

    // Windows made through createMainViewController skip newWindow, so their position comes only
    // from the cascade rule: 25 points right of and below the last listed window.
    const auto b = WindowController::createMainViewController();
    EXPECT_EQ(topLeft(*b), topLeft(*a) + QPoint(25, 25));
    EXPECT_EQ(windowOfContent(*b)->size(), QSize(1280, 720));
    const auto c = WindowController::createMainViewController();
    EXPECT_EQ(topLeft(*c), topLeft(*b) + QPoint(25, 25));  // from the last, not the first
    ASSERT_EQ(WindowController::controllers().size(), 3u);

    // With c and b closed, a is the last entry left, so d cascades from a and lands where b stood.
    close(*c);
    close(*b);
    const auto d = WindowController::createMainViewController();
    EXPECT_EQ(topLeft(*d), topLeft(*a) + QPoint(25, 25));  // from the last remaining entry
    EXPECT_EQ(terminations, 0);
}

// On a screen no larger than a new window, each window still stands 25
// points right of and below the last (cut to the room left there), before
// and after it takes its movie's shape, whether the movie is larger than the
// screen or smaller.
TEST_F(WindowListTest, OnASmallScreenEachWindowStandsApartFromTheLast) {
    // The screen is no larger than a new 1280x720 window, so every cascaded window must be cut to
    // the room left, and keep the 25-point step both when first shown and after its movie reshapes
    // it.
    const test::ScopedScreenSize laptop({1280, 720});
    ASSERT_TRUE(laptop.resized());
    for (const Movie movie : {Movie::hd30, Movie::nhd}) {
        SCOPED_TRACE(test::movie(movie).filename().string());
        std::vector<MainWindow*> windows;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto content = WindowController::getAvailableController();
            windows.push_back(windowOfContent(*content));
            // The position is read only after pending events run, so the check sees the window as
            // actually shown rather than before placement settles.
            test::processPendingEvents();
            if (i > 0) {
                EXPECT_EQ(windows[i]->frameGeometry().topLeft(),
                          windows[i - 1]->frameGeometry().topLeft() + QPoint(25, 25))
                    << "window " << i + 1 << " as it is shown";
            }
            // Opening and rating the movie resizes the window to the picture; the next pass uses
            // this window as its cascade reference.
            openAndRate(*content, test::movie(movie));
        }
        const QRect area = windows.front()->screen()->availableGeometry();
        ASSERT_EQ(area.size(), QSize(1280, 720));
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const QRect frame = windows[i]->frameGeometry();
            EXPECT_TRUE(area.contains(frame))
                << "window " << i + 1 << " at " << testing::PrintToString(frame);
            if (i > 0) {
                EXPECT_EQ(frame.topLeft(), windows[i - 1]->frameGeometry().topLeft() + QPoint(25, 25))
                    << "window " << i + 1 << " with its movie";
            }
        }
        // closeWithoutAsking skips the unsent-movie question, so all three close even though each
        // holds an unsent movie, leaving an empty list for the next movie's pass.
        for (MainWindow* window : windows) window->closeWithoutAsking();
        test::processPendingEvents();
        ASSERT_TRUE(WindowController::controllers().empty());
    }
}

TEST_F(WindowListTest, ShowingAListedWindowAgainListsItOnce) {
    const auto a = newWindow();
    const auto controller = windowOf(*a);
    const QPoint placed = topLeft(*a);
    // Calling showWindow on an already listed and shown window must neither add a second entry nor
    // move it from where it was first placed.
    controller->showWindow();
    controller->showWindow();
    EXPECT_EQ(WindowController::controllers().size(), 1u);
    EXPECT_EQ(topLeft(*a), placed);

    close(*a);
    EXPECT_TRUE(WindowController::controllers().empty());
    // Closing the only listed window ends the application exactly once.
    EXPECT_EQ(terminations, 1);
}

TEST_F(WindowListTest, MoviesGoToAnAvailableWindow) {
    // No window yet: one is made.
    const auto a = WindowController::getAvailableController();
    ASSERT_TRUE(a);
    EXPECT_EQ(WindowController::controllers().size(), 1u);
    // An empty window stays available, so asking again returns the same controller instead of
    // making a second.
    EXPECT_EQ(WindowController::getAvailableController(), a);  // still empty

    // Opening a video makes the window busy, so the next request has to create a new controller.
    a->openVideo(test::movie(Movie::noAudio), false);
    EXPECT_FALSE(a->available());
    const auto b = WindowController::getAvailableController();
    EXPECT_NE(b, a);
    EXPECT_EQ(WindowController::controllers().size(), 2u);

    // With a busy first window, the empty second one is found; nothing new.
    EXPECT_EQ(WindowController::getAvailableController(), b);
    EXPECT_EQ(WindowController::controllers().size(), 2u);
    b->openVideo(test::movie(Movie::noAudio), false);
    const auto c = WindowController::getAvailableController();
    EXPECT_NE(c, a);
    EXPECT_NE(c, b);
    EXPECT_EQ(WindowController::controllers().size(), 3u);
}

TEST_F(WindowListTest, TheApplicationEndsAfterTheLastWindowOnly) {
    const auto a = newWindow();
    const auto b = newWindow();
    close(*a);
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(WindowController::controllers().size(), 1u);

    windowOfContent(*b)->close();
    // Termination after the last window is posted to the main queue, so the count only changes
    // once pending events are processed.
    EXPECT_EQ(terminations, 0);  // scheduled on the main queue, not run inside the close
    test::processPendingEvents();
    EXPECT_EQ(terminations, 1);
}

TEST_F(WindowListTest, SharerWindowsAreNeverListed) {
    const auto a = newWindow();
    const auto sharer = unshownWindow();
    // The sharer is set up before it is shown so that showWindow sees the flag and leaves it out
    // of the list; a stays the only entry and the one getAvailableController returns.
    auto content = std::dynamic_pointer_cast<MainViewController>(sharer->contentViewController());
    content->setIsSharer(true);
    sharer->showWindow();
    EXPECT_TRUE(sharer->window()->isVisible());
    EXPECT_EQ(WindowController::controllers().size(), 1u);
    EXPECT_EQ(WindowController::getAvailableController(), a);

    // Even with a movie, it closes without asking and ends nothing.
    content->openVideo(test::movie(Movie::noAudio), false);
    sharer->window()->close();
    test::processPendingEvents();
    EXPECT_FALSE(sharer->window()->isVisible());
    // A sharer with an unsent movie closes without a sheet, and since it was never listed its
    // closing cannot count as the last window.
    EXPECT_TRUE(sheets->shown.empty());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(WindowController::controllers().size(), 1u);
}

TEST_F(WindowListTest, AClosedWindowIsDestroyed) {
    std::weak_ptr<MainViewController> weakContent;
    std::weak_ptr<WindowController> weakWindow;
    QPointer<MainWindow> window;
    {
        const auto content = newWindow();
        weakContent = content;
        weakWindow = windowOf(*content);
        window = windowOf(*content)->window();
        openAndRate(*content, test::movie(Movie::noAudio));
        ASSERT_TRUE(content->avPlayerItem());
    }
    window->close();
    ASSERT_EQ(sheets->unanswered(), 1u);
    sheets->answer(0);  // "Close"
    test::processPendingEvents();
    EXPECT_TRUE(weakWindow.expired());
    EXPECT_TRUE(weakContent.expired());
    EXPECT_TRUE(window.isNull());

    // Whatever was still due for it finds nothing and does nothing.
    time.clock->advance(std::chrono::seconds(20));
    test::processPendingEvents();
    EXPECT_EQ(terminations, 1);
}

TEST(WindowSizing, ThePictureShapesTheWindowInsideItsScreensRoom) {
    // The controls take 104 pixels in one row from 1025 pixels on, 160 in two rows below.
    const auto controls = [](int width) { return width >= 1025 ? 104 : 160; };
    const QRect desktop(0, 0, 1920, 1080);
    const QRect centred(320, 180, 1280, 720);
    const QMargins noFrame;
    const QMargins titleBar(1, 30, 1, 1);
    const QSize least(430, 400);
    struct Case {
        const char* name;
        QSizeF picture;
        QRect geometry;
        QMargins frame;
        QRect available;
        QRect expected;
    };
    // Worked cases: a 1280x720 picture gives 720 + 104 = 824 high. With the title bar the room is
    // 1080 - 31 = 1049, video 945, width 1680, x = 1920 - 1 - 1680 = 239. The portrait picture is
    // under 1025 wide, so the controls take 160: 920 * 1080 / 1920 = 517.5 rounds to 518. On the
    // 600-high screen, 440 * 16 / 9 gives 782. The 640x360 picture is 360 + 160 = 520 high, so y =
    // 1080 - 520 = 560.
    const Case cases[] = {
        {"a picture that fits keeps the corner",
         {1280, 720},
         centred,
         noFrame,
         desktop,
         {320, 180, 1280, 824}},
        {"a picture as large as the screen moves the window up and left",
         {1920, 1080},
         centred,
         noFrame,
         desktop,
         {185, 0, 1735, 1080}},
        {"the frame stays on the screen too",
         {1920, 1080},
         centred,
         titleBar,
         desktop,
         {239, 30, 1680, 1049}},
        {"a portrait picture takes the height, and the controls two rows",
         {1080, 1920},
         centred,
         noFrame,
         desktop,
         {320, 0, 518, 1080}},
        {"a small picture leaves the window no narrower than its controls",
         {320, 240},
         centred,
         noFrame,
         desktop,
         {320, 180, 430, 400}},
        {"a screen smaller than the picture, beside the first",
         {1920, 1080},
         {2000, 50, 1280, 720},
         noFrame,
         {1920, 0, 1024, 600},
         {2000, 0, 782, 600}},
        {"a window left off the screen comes back",
         {640, 360},
         {-300, 900, 1280, 720},
         noFrame,
         desktop,
         {0, 560, 640, 520}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed =
            windowGeometryForPicture(c.picture, {c.geometry, c.frame, least, controls, c.available});
        EXPECT_EQ(placed, c.expected);
        // The check adds the frame margins, so the title bar and borders must lie inside the
        // available area too, not just the client rectangle.
        EXPECT_TRUE(c.available.contains(placed.marginsAdded(c.frame))) << "left the screen";
        // The video area shows the picture at its shape.
        const QSizeF video(placed.width(), placed.height() - controls(placed.width()));
        // The picture is never scaled above its own size. The last check passes if the window sits
        // at the least width or fits the picture tightly on one axis, to within a pixel of
        // rounding.
        const QSizeF shown = c.picture.scaled(video.boundedTo(c.picture), Qt::KeepAspectRatio);
        EXPECT_NEAR(shown.width() / shown.height(), c.picture.width() / c.picture.height(), 0.01);
        EXPECT_TRUE(placed.width() == least.width() || std::abs(shown.width() - video.width()) <= 1 ||
                    std::abs(shown.height() - video.height()) <= 1)
            << "the window is larger than the picture needs";
    }
}

TEST(WindowSizing, ACascadedFrameKeepsTheOffsetOnEachAxisWhereItFits) {
    const QRect laptop(0, 0, 1280, 720);
    const QSize window(1280, 720);
    const QSize least(430, 400);
    struct Case {
        const char* name;
        QPoint previous;
        QRect available;
        QRect expected;
    };
    // Each axis takes the 25 offset only if the room left from there still holds the least size;
    // otherwise that axis goes back to the area's edge at full length. From {100, 300}, y would be
    // 325, leaving 720 - 325 = 395, under the least 400, so y drops to 0 with height 720 while x
    // stays at 125 with width 1280 - 125 = 1155.
    const Case cases[] = {
        {"room for the whole window", {320, 180}, {0, 0, 1920, 1080}, {345, 205, 1280, 720}},
        {"cut to the room left", {0, 0}, laptop, {25, 25, 1255, 695}},
        {"cut further", {25, 25}, laptop, {50, 50, 1230, 670}},
        {"too little room below: right only", {100, 300}, laptop, {125, 0, 1155, 720}},
        {"too little room to the right: down only", {900, 100}, laptop, {0, 125, 1280, 595}},
        {"too little room either way: the top-left", {900, 330}, laptop, {0, 0, 1280, 720}},
        {"the last window partly off the area", {-200, 100}, laptop, {0, 125, 1280, 595}},
        {"the last window off the area", {-200, -100}, laptop, {0, 0, 1280, 720}},
        {"an area away from the origin", {1920, 0}, {1920, 0, 1024, 600}, {1945, 25, 999, 575}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect frame = cascadedFrame(c.previous, window, least, 25, c.available);
        EXPECT_EQ(frame, c.expected);
        EXPECT_TRUE(c.available.contains(frame));
        // The frame must never reuse the previous corner, even when both axes fall back to the
        // area's origin.
        EXPECT_NE(frame.topLeft(), c.previous);
    }
}

TEST(WindowSizing, AWindowThatKeepsItsCornerTakesThePictureIntoTheRoomFromThere) {
    const auto controls = [](int width) { return width >= 1025 ? 104 : 160; };
    const QRect laptop(0, 0, 1280, 720);
    const QMargins titleBar(1, 30, 1, 1);
    const QSize least(430, 400);
    struct Case {
        const char* name;
        QRect geometry;
        bool keepsCorner;
        QRect expected;
    };
    // From corner (26, 55) on a 1280x720 area with a 1,30,1,1 frame, the room is 1280 - 1 - 26 =
    // 1253 by 720 - 1 - 55 = 664. That width is under 1025, so the controls take 160, leaving 504
    // for video and 504 * 16 / 9 = 896. Without the kept corner the height is 720 - 31 = 689, the
    // video gets 585 under 104 rows of controls, and the width is 1040. A corner with only 378x364
    // of room, less than the 430x400 least size, is dropped, and the window slides to x = 1280 - 1
    // - 1040 = 239.
    const Case cases[] = {
        // In the room from its corner the controls take two rows.
        {"a cascaded window keeps its corner", {26, 55, 1253, 664}, true, {26, 55, 896, 664}},
        {"any other slides back to show the picture larger", {26, 55, 1253, 664}, false, {26, 30, 1040, 689}},
        {"a corner without room for the least size is not kept",
         {901, 355, 378, 364},
         true,
         {239, 30, 1040, 689}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = windowGeometryForPicture(
            {1920, 1080}, {c.geometry, titleBar, least, controls, laptop, c.keepsCorner});
        EXPECT_EQ(placed, c.expected);
        EXPECT_TRUE(laptop.contains(placed.marginsAdded(titleBar)));
    }
}

TEST(WindowSizing, AFrameIsMovedOnlyAsFarAsItMust) {
    const QRect screen(0, 0, 800, 600);
    EXPECT_EQ(keepInside({100, 100, 400, 300}, screen), QRect(100, 100, 400, 300));
    // The frame moves only on the axes that stick out, and only far enough to bring its far edge
    // to the screen's edge (600 + 400 over 800 gives 400). A frame larger than the screen is cut
    // down to the screen itself.
    EXPECT_EQ(keepInside({600, 500, 400, 300}, screen), QRect(400, 300, 400, 300));
    EXPECT_EQ(keepInside({-50, -20, 400, 300}, screen), QRect(0, 0, 400, 300));
    EXPECT_EQ(keepInside({100, 100, 1280, 720}, screen), QRect(0, 0, 800, 600));
}

}  // namespace
}  // namespace qf
