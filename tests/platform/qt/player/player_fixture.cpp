#include "platform/qt/player/player_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"

namespace qf::media {

void PrintTo(const MediaTime& time, std::ostream* out) {
    *out << time.value << "/" << time.timescale << " (" << time.seconds() << " s)";
}

}  // namespace qf::media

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

std::unique_ptr<Trimming> beginTrimming(const std::filesystem::path& file, QSize size) {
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
    return meanColour(image, QRect(image.rect().center() - QPoint(quarter.width() / 2, quarter.height() / 2),
                                   quarter))
        .green;
}

double rampGrey(std::size_t frame) {
    const double luma = 16.0 + static_cast<double>((7 * frame) % 220);
    return (luma - 16.0) * 255.0 / 219.0;
}

FrameClock::FrameClock(const std::filesystem::path& file) {
    const auto probed = probe(file);
    startMicros_ = std::llround(std::stod(probed["format"]["start_time"].get<std::string>()) * 1e6);
    const std::string timeBase = firstStream(probed, "video")["time_base"].get<std::string>();
    num_ = std::stoll(timeBase.substr(0, timeBase.find('/')));
    den_ = std::stoll(timeBase.substr(timeBase.find('/') + 1));
    const auto packets = nlohmann::json::parse(
        run("ffprobe -v error -select_streams v:0 -show_entries packet=pts -of json " + quoted(file)).output);
    for (const auto& packet : packets["packets"]) pts_.push_back(packet["pts"].get<std::int64_t>());
    std::sort(pts_.begin(), pts_.end());
}

media::MediaTime FrameClock::start(std::size_t n) const {
    return media::MediaTime::make(pts_.at(n) * num_, static_cast<std::int32_t>(den_)) -
           media::MediaTime::make(startMicros_, 1'000'000);
}

std::int64_t FrameClock::startMicros(std::size_t n, bool up) const {
    const std::int64_t scaled = pts_.at(n) * num_ * 1'000'000 - startMicros_ * den_;
    return scaled / den_ + (up && scaled % den_ != 0 ? 1 : 0);
}

std::size_t FrameClock::lastBefore(const media::MediaTime& t) const {
    std::size_t last = 0;
    for (std::size_t n = 0; n < pts_.size(); ++n) {
        if (start(n) < t) last = n;
    }
    return last;
}

std::size_t FrameClock::shownAt(std::int64_t micros) const {
    std::size_t shown = 0;
    for (std::size_t n = 0; n < pts_.size(); ++n) {
        if (pts_[n] * num_ * 1'000'000 <= (micros + startMicros_) * den_) shown = n;
    }
    return shown;
}

}  // namespace qf::test
