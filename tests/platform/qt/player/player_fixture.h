#pragma once

// Loading generated movies into real players and views, and reading back
// what the software renderer drew.

#include <gtest/gtest.h>

#include <QImage>
#include <QSize>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/player/trim_strip.h"
#include "video/frame_clock.h"

namespace qf::test {

struct LoadedMovie {
    std::shared_ptr<PlayerItem> item;
    std::shared_ptr<Player> player;
    std::unique_ptr<PlayerView> view;
};

// A shown, software-rendered view of the given size playing the movie; the
// player has settled (ready or failed), and a ready one has drawn a frame.
LoadedMovie loadMovie(const std::filesystem::path& file, QSize size = QSize(320, 240));

// Whether the player is ready; says why not when it is not.
::testing::AssertionResult isReady(const Player& player);

// A ready movie in a shown view in trimming mode: the strip, and how
// trimming ended so far.
struct Trimming {
    LoadedMovie loaded;
    TrimStrip* strip = nullptr;
    std::vector<TrimResult> results;
};
std::unique_ptr<Trimming> beginTrimming(const std::filesystem::path& file, QSize size = QSize(640, 360));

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
// The mean green level of the middle of the picture (the ramps are grey),
// clear of any letterbox bars.
double pictureGrey(PlayerView& view);

// The ramp movies' grey level of frame n as a full-range picture shows it:
// luma 16 + 7n mod 220, on the video scale 16 to 235.
double rampGrey(std::size_t frame);

}  // namespace qf::test
