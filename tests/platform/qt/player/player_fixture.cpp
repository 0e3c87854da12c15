#include "platform/qt/player/player_fixture.h"

#include <gtest/gtest.h>

#include "support/qt/event_loop.h"

namespace qf::test {

LoadedMovie loadMovie(const std::filesystem::path& file, QSize size) {
    LoadedMovie loaded;
    loaded.item = PlayerItem::make(file);
    loaded.player = Player::make(loaded.item);
    loaded.view = std::make_unique<PlayerView>(nullptr, PlayerView::Rendering::software);
    loaded.view->resize(size);
    loaded.view->setPlayer(loaded.player);
    loaded.view->show();
    if (waitForStatus(*loaded.player) == PlayerStatus::readyToPlay && loaded.item->hasVideo()) {
        EXPECT_TRUE(processEventsUntil([&] { return loaded.view->presentedFrameCount() > 0; }))
            << "no frame drawn for " << file;
    }
    return loaded;
}

PlayerStatus waitForStatus(const Player& player) {
    EXPECT_TRUE(processEventsUntil([&] { return player.status().get() != PlayerStatus::unknown; }))
        << "the player never settled";
    return player.status().get();
}

bool seekAndWait(Player& player, double seconds) {
    std::optional<bool> finished;
    player.seek(media::MediaTime::makeWithSeconds(seconds, 1'000'000), [&](bool done) { finished = done; });
    EXPECT_TRUE(processEventsUntil([&] { return finished.has_value(); })) << "the seek to " << seconds << " never ended";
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

}  // namespace qf::test
