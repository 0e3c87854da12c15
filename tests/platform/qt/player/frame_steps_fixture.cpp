/*
 * Drives a movie in trimming mode through the strip's marks and checks the player against the
 * movie's frame list. The FrameClock is declared before trimming_, so it is built before trimming
 * begins. mark finds a marker by object name under the strip, and press and set act on it;
 * frameOnShow, showsFrame and pointReaches read the player, and the last two poll it for up to ten
 * seconds. frameGreys decodes every frame with ffmpeg, apart from the player.
 */
#include "platform/qt/player/frame_steps_fixture.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QTest>

#include <chrono>
#include <string>

#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"

namespace qf::test {

FrameSteps::FrameSteps(const std::filesystem::path& movie) : frames(movie), trimming_(beginTrimming(movie)) {}

TrimMarker& FrameSteps::mark(const char* name) const {
    // findChild searches recursively among the strip's descendants for a TrimMarker with this
    // object name.
    auto* marker = trimming_->strip->findChild<TrimMarker*>(QString::fromLatin1(name));
    EXPECT_NE(marker, nullptr) << name;
    return *marker;
}

void FrameSteps::press(const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers) const {
    TrimMarker& marker = mark(name);
    marker.setFocus();
    QTest::keyClick(&marker, key, modifiers);
}

void FrameSteps::set(const char* name, double value) const {
    QAccessible::queryAccessibleInterface(&mark(name))->valueInterface()->setCurrentValue(value);
}

std::optional<std::size_t> FrameSteps::frameOnShow() const {
    // The position is taken in whole microseconds, and the answer is the first frame whose range
    // from startMicros(n) to startMicros(n, true) holds it; a time outside every range gives none.
    const std::int64_t micros = player().currentTime()->convertScale(1'000'000).value;
    for (std::size_t n = 0; n < frames.count(); ++n) {
        if (micros >= frames.startMicros(n) && micros <= frames.startMicros(n, true)) return n;
    }
    return std::nullopt;
}

bool FrameSteps::showsFrame(std::size_t n) const {
    return processEventsUntil([&] { return frameOnShow() == n; }, std::chrono::seconds(10));
}

bool FrameSteps::pointReaches(const char* handle, const media::MediaTime& time) const {
    // Any name other than kStartHandle selects the forward point.
    const auto& point = std::string(handle) == kStartHandle ? item().reversePlaybackEndTime()
                                                            : item().forwardPlaybackEndTime();
    return processEventsUntil([&] { return point.get() == time; }, std::chrono::seconds(10));
}

std::size_t FrameSteps::nearest(const media::MediaTime& t) const {
    // Linear scan over absolute distances; a later frame replaces best only when it is strictly
    // nearer, so ties keep the earlier frame, and an empty list gives 0.
    std::size_t best = 0;
    for (std::size_t n = 1; n < frames.count(); ++n) {
        const media::MediaTime bestOff =
            frames.start(best) < t ? t - frames.start(best) : frames.start(best) - t;
        const media::MediaTime off = frames.start(n) < t ? t - frames.start(n) : frames.start(n) - t;
        if (off < bestOff) best = n;
    }
    return best;
}

std::vector<double> frameGreys(const std::filesystem::path& movie) {
    // Each frame averaged to one grey pixel; every decoded frame, none
    // repeated or dropped.
    const std::string pixels = run("ffmpeg -nostdin -v error -i " + quoted(movie) +
                                   " -map 0:v:0 -fps_mode passthrough -vf scale=1:1:flags=area"
                                   " -f rawvideo -pix_fmt gray -")
                                   .output;
    std::vector<double> greys;
    greys.reserve(pixels.size());
    // Each output byte is one frame's grey; the cast through unsigned char keeps bytes above 127
    // from going negative.
    for (const char pixel : pixels) greys.push_back(static_cast<unsigned char>(pixel));
    return greys;
}

}  // namespace qf::test
