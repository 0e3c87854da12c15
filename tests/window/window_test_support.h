#pragma once

// What the main-window tests share: every window's sheets recorded, the
// application's termination counted instead of done, the service played by a
// loopback fake (so a window's accounts facade never reaches the network),
// and every window closed and destroyed after each test.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "support/fake_service/fake_service.h"
#include "support/manual_clock_scope.h"
#include "support/qt/recording_sheet_presenter.h"

namespace qf {

class MainViewController;
class WindowController;

namespace test {

class WindowTest : public ::testing::Test {
protected:
    WindowTest();
    void SetUp() override;
    void TearDown() override;

    // A new main window, shown and listed.
    std::shared_ptr<MainViewController> newWindow();
    // A window built from the storyboard but not shown.
    std::shared_ptr<WindowController> unshownWindow();
    // The listed window controller of content.
    std::shared_ptr<WindowController> windowOf(const MainViewController& content);

    // Opens movie and waits until the window has rated it (or found that it
    // cannot open it), stepping the trim poll's clock once the player has
    // settled; then lets the window's resizing finish.
    void openAndRate(MainViewController& window, const std::filesystem::path& movie,
                     bool fromTempFile = false);
    // The same for a movie the window has opened already.
    void rate(MainViewController& window);

    // Animations and the trim poll run on it.
    ManualClockScope time;
    std::shared_ptr<RecordingSheetPresenter> sheets = std::make_shared<RecordingSheetPresenter>();
    int terminations = 0;
};

}  // namespace test
}  // namespace qf
