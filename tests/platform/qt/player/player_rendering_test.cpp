// What the software renderer draws: turned movies upright, the pixel aspect
// applied, the picture letterboxed into the view, overlays on top.

#include <gtest/gtest.h>

#include "platform/qt/player/player_fixture.h"
#include "platform/qt/player/solid_overlay.h"
#include "platform/qt/player/video_surface.h"
#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using test::Movie;

// Whether two colours are alike (the fixtures' halves are pure red and blue).
bool alike(const test::MeanColour& a, const std::array<double, 3>& b) {
    return std::abs(a.red - b[0]) < 40 && std::abs(a.green - b[1]) < 40 && std::abs(a.blue - b[2]) < 40;
}

std::string text(const test::MeanColour& c) {
    return std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue);
}

TEST(PlayerRendering, TurnedMoviesStandUpright) {
    // Compared with the ffmpeg command line's upright rendering of the same
    // first frame, half by half.
    for (Movie movie : {Movie::rotated, Movie::rotatedPhone, Movie::rotatedHalf}) {
        const auto& file = test::movie(movie);
        SCOPED_TRACE(file.filename().string());
        const bool quarter = movie != Movie::rotatedHalf;
        const QSize size = quarter ? QSize(180, 320) : QSize(320, 180);
        test::LoadedMovie loaded = test::loadMovie(file, size);
        ASSERT_TRUE(test::isReady(*loaded.player));
        const QImage picture = test::surfaceImage(*loaded.view);
        ASSERT_EQ(picture.size(), size);
        const test::RGBFrame upright = test::firstFrame(file, size.width(), size.height());
        const int w = size.width();
        const int h = size.height();
        const QRect halves[] = {QRect(0, 0, w, h / 2), QRect(0, h / 2, w, h / 2), QRect(0, 0, w / 2, h),
                                QRect(w / 2, 0, w / 2, h)};
        for (const QRect& half : halves) {
            // Keep clear of the seam between the colours.
            const QRect inner = half.adjusted(8, 8, -8, -8);
            const auto expected =
                upright.mean(inner.left(), inner.top(), inner.right() + 1, inner.bottom() + 1);
            const test::MeanColour drawn = test::meanColour(picture, inner);
            EXPECT_TRUE(alike(drawn, expected)) << "drawn " << text(drawn) << " where ffmpeg shows "
                                                << expected[0] << "," << expected[1] << "," << expected[2];
        }
    }
}

// The rows (or columns) at the picture's edges that are black.
int blackRows(const QImage& image, bool columns) {
    const int count = columns ? image.width() : image.height();
    int black = 0;
    for (int i = 0; i < count / 2; ++i) {
        const QRect line = columns ? QRect(i, 0, 1, image.height()) : QRect(0, i, image.width(), 1);
        const test::MeanColour mean = test::meanColour(image, line);
        if (mean.red + mean.green + mean.blue > 12) break;
        ++black;
    }
    return black;
}

TEST(PlayerRendering, PictureKeepsItsDisplayedAspectInAnyView) {
    struct Case {
        Movie movie;
        QSize view;
        bool columns;  // bars at the sides, not at the top
        int bar;       // expected thickness of each bar
    };
    const Case cases[] = {
        // 853×480 on screen: a 480-wide view shows it 270 high.
        {Movie::anamorphic, QSize(480, 480), false, 105},
        // 180×320 upright: a 320-high view shows it 180 wide.
        {Movie::rotated, QSize(320, 320), true, 70},
        {Movie::rotatedHalf, QSize(400, 180), true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::movie(c.movie).filename().string());
        test::LoadedMovie loaded = test::loadMovie(test::movie(c.movie), c.view);
        ASSERT_TRUE(test::isReady(*loaded.player));
        EXPECT_NEAR(blackRows(test::surfaceImage(*loaded.view), c.columns), c.bar, 2);
        EXPECT_EQ(blackRows(test::surfaceImage(*loaded.view), !c.columns), 0);
        // A resize shows the picture at the new size.
        loaded.view->resize(c.view.width() * 2, c.view.height() * 2);
        test::processPendingEvents();
        EXPECT_NEAR(blackRows(test::surfaceImage(*loaded.view), c.columns), 2 * c.bar, 3);
    }
}

TEST(PlayerRendering, AResizedViewScalesThePictureUntilTheNewSizeHolds) {
    // 853×480 on screen, shown 480×270 in a 480×480 view: bars of 105 above
    // and below.
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::anamorphic), QSize(480, 480));
    ASSERT_TRUE(test::isReady(*loaded.player));
    ASSERT_NEAR(blackRows(test::surfaceImage(*loaded.view), false), 105, 2);

    // While the size changes, the picture drawn last is scaled into the
    // view: 480×480 shown 482×482 in the middle of 960×482.
    setSoftwareSurfaceSizeSettling(std::chrono::hours(1));
    loaded.view->resize(960, 482);
    test::processPendingEvents();
    const QImage scaled = test::surfaceImage(*loaded.view);
    EXPECT_NEAR(blackRows(scaled, true), 239, 2);
    EXPECT_NEAR(blackRows(scaled, false), 105, 2);

    // Once a size holds, the picture is drawn at it: 853×480 in 960×480.
    setSoftwareSurfaceSizeSettling(std::chrono::milliseconds(0));
    loaded.view->resize(960, 480);
    EXPECT_TRUE(test::processEventsUntil(
        [&] { return blackRows(test::surfaceImage(*loaded.view), false) == 0; }, std::chrono::seconds(10)));
    const QImage drawn = test::surfaceImage(*loaded.view);
    EXPECT_NEAR(blackRows(drawn, true), 53, 2);
    EXPECT_EQ(blackRows(drawn, false), 0);
    setSoftwareSurfaceSizeSettling(std::chrono::milliseconds(150));
}

TEST(PlayerRendering, WidgetsStackedAboveDrawOverThePicture) {
    QWidget window;
    window.resize(320, 240);
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::rotatedHalf), QSize(320, 240));
    PlayerView* view = loaded.view.release();  // the window owns the view from here
    view->setParent(&window);
    view->setGeometry(window.rect());
    test::addSolidOverlay(&window, QRect(100, 60, 120, 120), Qt::green);
    window.show();
    test::processPendingEvents();
    const QImage shot = window.grab().toImage();
    const test::MeanColour over = test::meanColour(shot, QRect(110, 70, 100, 100));
    EXPECT_GT(over.green, 200);
    EXPECT_LT(over.red + over.blue, 40);
    const test::MeanColour beside = test::meanColour(shot, QRect(10, 90, 40, 40));
    EXPECT_GT(beside.red + beside.blue, 150) << "the picture shows beside the overlay";
}

TEST(PlayerRendering, AViewShowsOnlyTheColourBehindItUntilItsFirstPicture) {
    QWidget window;
    QPalette behind = window.palette();
    const QColor background(0x20, 0xC0, 0x40);
    behind.setColor(QPalette::Window, background);
    window.setPalette(behind);
    window.resize(320, 180);
    auto* view = new PlayerView(&window, PlayerView::Rendering::software);  // the window owns it
    view->setGeometry(window.rect());
    view->setControlsStyle(ControlsStyle::inlineBar);
    window.show();
    test::processPendingEvents();
    auto* bar = view->findChild<QWidget*>(QStringLiteral("controlsBar"));
    ASSERT_TRUE(bar);

    // The movie is still opening: what is behind the view, no controls.
    view->setPlayer(Player::make(PlayerItem::make(test::movie(Movie::rotatedHalf))));
    EXPECT_FALSE(view->hasPicture().get());
    const test::MeanColour waiting = test::meanColour(test::surfaceImage(*view), QRect(0, 0, 320, 180));
    EXPECT_NEAR(waiting.red, background.red(), 2);
    EXPECT_NEAR(waiting.green, background.green(), 2);
    EXPECT_NEAR(waiting.blue, background.blue(), 2);
    EXPECT_FALSE(bar->isVisible());

    // Its first frame (red beside blue, turned upside down) brings the
    // picture and the controls.
    ASSERT_TRUE(test::processEventsUntil([&] { return view->hasPicture().get(); }));
    test::processPendingEvents();
    const QImage picture = test::surfaceImage(*view);
    const test::MeanColour left = test::meanColour(picture, QRect(10, 20, 130, 100));
    EXPECT_GT(left.blue, 150) << text(left);
    EXPECT_LT(left.red + left.green, 80) << text(left);
    EXPECT_TRUE(bar->isVisible());
    view->setPlayer(nullptr);
}

TEST(PlayerRendering, PictureAppearsInAViewThatComesLater) {
    // The window shows its player view only once the movie is ready, and an
    // OpenGL view attaches its renderer only when shown; a movie without
    // sound must open without any renderer all the same.
    auto item = PlayerItem::make(test::movie(Movie::noAudio));
    auto player = Player::make(item);
    ASSERT_EQ(test::waitForStatus(*player), PlayerStatus::readyToPlay);
    ASSERT_TRUE(test::seekAndWait(*player, 0.5));
    // Each view turns the movie's video off and on again in the engine, which
    // now and then left its reading idle and the view black: many rounds
    // give that a chance to show.
    for (int view = 0; view < 40; ++view) {
        SCOPED_TRACE(view);
        // Each later view takes the player over from the one before.
        PlayerView shown(nullptr, PlayerView::Rendering::software);
        shown.resize(320, 240);
        shown.setPlayer(player);
        shown.show();
        ASSERT_TRUE(test::processEventsUntil([&] { return shown.presentedFrameCount() > 0; }));
        const QImage picture = test::surfaceImage(shown);
        const test::MeanColour mean = test::meanColour(picture, picture.rect());
        EXPECT_GT(mean.red + mean.green + mean.blue, 150) << "a picture, not black";
        shown.setPlayer(nullptr);
        EXPECT_EQ(player->status().get(), PlayerStatus::readyToPlay);
    }
}

TEST(PlayerRendering, ASeekUnderWayWhenAViewComesEndsOnceAtItsTarget) {
    // A view coming turns the video off and on again, which sends the engine
    // a seek of its own; the seek asked for before still ends where it was
    // asked to, and reports once.
    auto item = PlayerItem::make(test::movie(Movie::noAudio));
    auto player = Player::make(item);
    ASSERT_EQ(test::waitForStatus(*player), PlayerStatus::readyToPlay);
    int reports = 0;
    bool finished = false;
    player->seek(media::MediaTime::makeWithSeconds(0.7, 1'000'000), [&](bool done) {
        ++reports;
        finished = done;
    });
    PlayerView shown(nullptr, PlayerView::Rendering::software);
    shown.resize(320, 240);
    shown.setPlayer(player);
    shown.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return reports > 0 && shown.presentedFrameCount() > 0; }));
    test::processPendingEvents();
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(finished);
    // The frame shown at 0.7 s of a 30 fps movie starts at 0.7 s (frame 21).
    EXPECT_NEAR(player->currentTime().get().seconds(), 0.7, 1e-3);
    shown.setPlayer(nullptr);
}

}  // namespace
}  // namespace qf
