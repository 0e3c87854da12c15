// The main windows as the shell sees them, over the real window list.

#include "app/main_windows.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <memory>
#include <vector>

#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"
#include "window/main_view_controller.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

using test::Movie;

class MainWindowsTest : public test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        windows.setNewWindowHandler([this](MainWindow& window) { handedOver.push_back(&window); });
    }

    static MainWindow* window(std::size_t index) {
        return WindowController::controllers().at(index)->window();
    }
    static std::shared_ptr<MainViewController> content(std::size_t index) {
        return std::dynamic_pointer_cast<MainViewController>(
            WindowController::controllers().at(index)->contentViewController());
    }
    static bool active(const MainWindow* window) {
        return test::processEventsUntil([window] { return window->isActiveWindow(); },
                                        std::chrono::seconds(5));
    }

    MainWindows windows;
    std::vector<MainWindow*> handedOver;
};

TEST_F(MainWindowsTest, AnEmptyWindowIsReusedABusyOneGetsANewOneAndEachNewWindowIsHandedOverOnce) {
    EXPECT_FALSE(windows.hasMainWindow());
    const auto first = windows.getAvailableWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(windows.hasMainWindow());
    ASSERT_EQ(WindowController::controllers().size(), 1u);
    EXPECT_TRUE(window(0)->isVisible());
    EXPECT_EQ(handedOver, std::vector<MainWindow*>{window(0)});
    EXPECT_FALSE(first->isSharer());

    // Still without a movie: the same window, not handed over again.
    windows.getAvailableWindow();
    EXPECT_EQ(WindowController::controllers().size(), 1u);
    EXPECT_EQ(handedOver.size(), 1u);

    // The movie reaches the window's controller.
    const auto& movie = test::movie(Movie::noAudio);
    first->openVideo(movie, false);
    EXPECT_EQ(content(0)->sourceUrl(), movie);
    EXPECT_FALSE(content(0)->available());
    EXPECT_EQ(window(0)->windowTitle(), QString::fromStdString(movie.filename().string()));

    const auto second = windows.getAvailableWindow();
    ASSERT_EQ(WindowController::controllers().size(), 2u);
    EXPECT_EQ(handedOver, (std::vector<MainWindow*>{window(0), window(1)}));
    content(1)->setIsSharer(true);
    EXPECT_TRUE(second->isSharer());  // read from the window, as it is now

    // A window that has gone leaves a handle that does nothing.
    window(1)->closeWithoutAsking();
    test::processPendingEvents();
    ASSERT_EQ(WindowController::controllers().size(), 1u);
    EXPECT_FALSE(second->isSharer());
    second->openVideo(movie, false);
    EXPECT_EQ(WindowController::controllers().size(), 1u);
}

TEST_F(MainWindowsTest, BringingToFrontActivatesTheActiveWindowOrElseTheLastOneShown) {
    windows.bringToFront();  // no window: nothing to do, and none is made
    EXPECT_FALSE(windows.hasMainWindow());

    newWindow();
    newWindow();
    MainWindow* first = window(0);
    MainWindow* last = window(1);

    // Another program's window stands in front: the last window comes forward.
    QWidget elsewhere;
    const auto activateElsewhere = [&] {
        elsewhere.show();
        elsewhere.activateWindow();
        return test::processEventsUntil([&] { return elsewhere.isActiveWindow(); });
    };
    ASSERT_TRUE(activateElsewhere());
    windows.bringToFront();
    EXPECT_TRUE(active(last));

    // The active main window is the front one.
    first->activateWindow();
    ASSERT_TRUE(active(first));
    windows.bringToFront();
    EXPECT_TRUE(active(first));

    // A minimised one comes back.
    last->showMinimized();
    ASSERT_TRUE(activateElsewhere());
    windows.bringToFront();
    EXPECT_FALSE(last->isMinimized());
    EXPECT_TRUE(last->isVisible());
    EXPECT_TRUE(active(last));
    EXPECT_EQ(WindowController::controllers().size(), 2u);
}

}  // namespace
}  // namespace qf
