/*
 * Loads movies into real players and software-rendered views, waits on the event loop for them to
 * settle, and measures the picture as painted. beginTrimming builds on loadMovie and then starts
 * trimming on the view. The waiting helpers poll processEventsUntil instead of blocking.
 * surfaceImage, meanColour and pictureGrey read back the video surface, and rampGrey gives the
 * level that a ramp frame should show.
 */
#include "platform/qt/player/player_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"

namespace qf::test {

LoadedMovie loadMovie(const std::filesystem::path& file, QSize size) {
    LoadedMovie loaded;
    loaded.item = PlayerItem::make(file);
    loaded.player = Player::make(loaded.item);
    loaded.view = std::make_unique<PlayerView>(nullptr, PlayerView::Rendering::software);
    loaded.view->resize(size);
    loaded.view->setPlayer(loaded.player);
    loaded.view->show();
    // A frame is awaited only from a ready movie with video; a failed or audio-only load has none
    // to draw, and the movie is returned either way.
    if (waitForStatus(*loaded.player) == PlayerStatus::readyToPlay && loaded.item->hasVideo()) {
        EXPECT_TRUE(processEventsUntil([&] { return loaded.view->presentedFrameCount() > 0; }))
            << "no frame drawn for " << file;
    }
    return loaded;
}

std::unique_ptr<Trimming> beginTrimming(const std::filesystem::path& file, QSize size) {
    // Trimming lives on the heap because the trim callback keeps a raw pointer to it; returning
    // the unique_ptr hands over ownership without moving the object, so that pointer stays valid.
    auto trimming = std::make_unique<Trimming>();
    trimming->loaded = loadMovie(file, size);
    PlayerView& view = *trimming->loaded.view;
    EXPECT_TRUE(view.canBeginTrimming());
    EXPECT_TRUE(
        view.beginTrimming([t = trimming.get()](TrimResult result) { t->results.push_back(result); }));
    trimming->strip = view.findChild<TrimStrip*>(QStringLiteral("trimStrip"));
    EXPECT_NE(trimming->strip, nullptr);
    processPendingEvents();
    return trimming;
}

::testing::AssertionResult isReady(const Player& player) {
    switch (player.status().get()) {
    case PlayerStatus::readyToPlay: return ::testing::AssertionSuccess();
    case PlayerStatus::unknown: return ::testing::AssertionFailure() << "still loading";
    case PlayerStatus::failed: break;
    }
    return ::testing::AssertionFailure()
           << "failed: " << (player.error() ? player.error()->description() : "?");
}

PlayerStatus waitForStatus(const Player& player) {
    EXPECT_TRUE(processEventsUntil([&] { return player.status().get() != PlayerStatus::unknown; }))
        << "the player never settled";
    return player.status().get();
}

bool seekAndWait(Player& player, double seconds) {
    std::optional<bool> finished;
    // finished stays empty until the completion runs, so a seek that never completes returns false
    // through value_or.
    player.seek(media::MediaTime::makeWithSeconds(seconds, 1'000'000), [&](bool done) { finished = done; });
    EXPECT_TRUE(processEventsUntil([&] { return finished.has_value(); }))
        << "the seek to " << seconds << " never ended";
    processPendingEvents();
    return finished.value_or(false);
}

QImage surfaceImage(PlayerView& view) {
    auto* surface = view.findChild<QWidget*>(QStringLiteral("videoSurface"));
    EXPECT_NE(surface, nullptr);
    if (!surface) return {};
    return surface->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

MeanColour meanColour(const QImage& image, const QRect& area) {
    MeanColour mean;
    const QRect inside = area.intersected(image.rect());
    // The area is clipped to the image first, so a 10×10 area at (315, 235) on a 320×240 image
    // averages only its 5×5 inside; an empty overlap returns zeros instead of dividing by zero.
    if (inside.isEmpty()) return mean;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            mean.red += qRed(pixel);
            mean.green += qGreen(pixel);
            mean.blue += qBlue(pixel);
        }
    }
    const double count = static_cast<double>(inside.width()) * inside.height();
    mean.red /= count;
    mean.green /= count;
    mean.blue /= count;
    return mean;
}

double pictureGrey(PlayerView& view) {
    const QImage image = surfaceImage(view);
    const QSize quarter = image.size() / 4;
    // A rectangle a quarter of the image's width and height, centred on it: for 320×240 that is
    // 80×60 from (119, 89). A null image gives an empty rectangle and so zero.
    return meanColour(image, QRect(image.rect().center() - QPoint(quarter.width() / 2, quarter.height() / 2),
                                   quarter))
        .green;
}

double rampGrey(std::size_t frame) {
    // Frame 31: 217 mod 220 = 217, luma 233, grey 217 × 255 / 219 ≈ 252.7; frame 32 wraps to 224
    // mod 220 = 4, luma 20, grey ≈ 4.66.
    const double luma = 16.0 + static_cast<double>((7 * frame) % 220);
    return (luma - 16.0) * 255.0 / 219.0;
}

}  // namespace qf::test
