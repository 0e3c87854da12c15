// The trimming strip of a real window that opens a movie as the launch does:
// its selected length and its sliders span the movie from the first picture
// on, with no handle moved, whichever of the player's events come first.

#include <gtest/gtest.h>

#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/player/trim_strip.h"
#include "support/qt/event_loop.h"
#include "support/qt/movie_span_reading.h"
#include "video/movie_fixtures.h"
#include "window/main_view_controller.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

using WindowStripTest = test::WindowTest;

TEST_F(WindowStripTest, AMovieOpenedAtLaunchSpansTheStripAtOnce) {
    // As a launch with a movie does: the window is made and opens the movie
    // before the event loop has run.
    const auto content = WindowController::createMainViewController();
    openAndRate(*content, test::patternMovie("30", 6, "640x360"));
    ASSERT_TRUE(content->trimming);
    PlayerView* view = content->outlets.avPlayerView;
    ASSERT_TRUE(view);
    ASSERT_TRUE(test::processEventsUntil([&] { return view->hasPicture().get(); }));
    const PlayerItem& item = *content->avPlayerItem();
    const double duration = item.duration().seconds();
    ASSERT_NEAR(duration, 6.0, 0.01);
    EXPECT_FALSE(item.forwardPlaybackEndTime()->isValid()) << "no handle moved: the whole movie is sent";

    EXPECT_TRUE(view->findChild<TrimStrip*>(QStringLiteral("trimStrip"))->isVisible());
    EXPECT_TRUE(test::spansWholeMovie(*view, duration));
}

}  // namespace
}  // namespace qf
