#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPointer>
#include <QScreen>

#include <memory>

#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"
#include "window/main_view_controller.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

using test::Movie;

class WindowListTest : public test::WindowTest {
protected:
    MainWindow* windowOfContent(const MainViewController& content) { return windowOf(content)->window(); }
    QPoint topLeft(const MainViewController& content) {
        return windowOfContent(content)->frameGeometry().topLeft();
    }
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

    const auto b = WindowController::createMainViewController();
    EXPECT_EQ(topLeft(*b), topLeft(*a) + QPoint(25, 25));
    EXPECT_EQ(windowOfContent(*b)->size(), QSize(1280, 720));
    const auto c = WindowController::createMainViewController();
    EXPECT_EQ(topLeft(*c), topLeft(*b) + QPoint(25, 25));  // from the last, not the first
    ASSERT_EQ(WindowController::controllers().size(), 3u);

    close(*c);
    close(*b);
    const auto d = WindowController::createMainViewController();
    EXPECT_EQ(topLeft(*d), topLeft(*a) + QPoint(25, 25));  // from the last remaining entry
    EXPECT_EQ(terminations, 0);
}

TEST_F(WindowListTest, ShowingAListedWindowAgainListsItOnce) {
    const auto a = newWindow();
    const auto controller = windowOf(*a);
    const QPoint placed = topLeft(*a);
    controller->showWindow();
    controller->showWindow();
    EXPECT_EQ(WindowController::controllers().size(), 1u);
    EXPECT_EQ(topLeft(*a), placed);

    close(*a);
    EXPECT_TRUE(WindowController::controllers().empty());
    EXPECT_EQ(terminations, 1);
}

TEST_F(WindowListTest, MoviesGoToAnAvailableWindow) {
    // No window yet: one is made.
    const auto a = WindowController::getAvailableController();
    ASSERT_TRUE(a);
    EXPECT_EQ(WindowController::controllers().size(), 1u);
    EXPECT_EQ(WindowController::getAvailableController(), a);  // still empty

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
    EXPECT_EQ(terminations, 0);  // scheduled on the main queue, not run inside the close
    test::processPendingEvents();
    EXPECT_EQ(terminations, 1);
}

TEST_F(WindowListTest, SharerWindowsAreNeverListed) {
    const auto a = newWindow();
    const auto sharer = unshownWindow();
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

TEST(WindowSizing, FitsThePictureIntoTheScreen) {
    EXPECT_EQ(windowSizeForPicture({1280, 720}, 104, {1920, 1050}), QSize(1280, 824));
    EXPECT_EQ(windowSizeForPicture({1920, 1080}, 104, {1920, 1050}), QSize(1682, 1050));
    EXPECT_EQ(windowSizeForPicture({320, 240}, 104, {1920, 1050}), QSize(320, 344));
    EXPECT_EQ(windowSizeForPicture({1080, 1920}, 104, {1920, 1050}), QSize(532, 1050));
    EXPECT_EQ(windowSizeForPicture({4000, 100}, 104, {1920, 1050}), QSize(1920, 152));
}

}  // namespace
}  // namespace qf
