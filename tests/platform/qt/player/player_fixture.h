#pragma once

// Loading generated movies into real players and views, and reading back
// what the software renderer drew.

#include <QImage>
#include <QSize>

#include <filesystem>
#include <memory>

#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"

namespace qf::test {

struct LoadedMovie {
    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<Player> player;
    std::unique_ptr<PlayerView> view;
};

// A shown, software-rendered view of the given size playing the movie; the
// player has settled (ready or failed), and a ready one has drawn a frame.
LoadedMovie loadMovie(const std::filesystem::path& file, QSize size = QSize(320, 240));

// Waits until the player's status leaves unknown; returns it.
PlayerStatus waitForStatus(const Player& player);

// Seeks and waits for the completion; returns its finished flag.
bool seekAndWait(Player& player, double seconds);

// The picture as the view's video surface paints it.
QImage surfaceImage(PlayerView& view);

// Mean of red, green and blue over a rectangle of an image.
struct MeanColour {
    double red = 0;
    double green = 0;
    double blue = 0;
};
MeanColour meanColour(const QImage& image, const QRect& area);

}  // namespace qf::test
