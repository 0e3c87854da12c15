/*
 * Tests for the window's small helpers: colours built from hex numbers, images with rounded
 * corners, timers and a clock-driven animation. Each timer and animation test opens a
 * ManualClockScope, so time moves only when the test advances the clock. After each advance,
 * test::processPendingEvents() runs whatever has come due. Counters and lists captured by the
 * callbacks show what ran and when.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <chrono>
#include <memory>
#include <vector>

#include "support/manual_clock_scope.h"
#include "support/qt/event_loop.h"
#include "window/clock_animation.h"
#include "window/colours.h"
#include "window/image_extensions.h"
#include "window/timer.h"

namespace qf {
namespace {

using namespace std::chrono_literals;

// Components as fractions from 0 to 1, compared with QColor's F accessors.
struct RGBA {
    double r, g, b, a;
};

// Colours keep 16 bits a component: byte and nibble fractions are exact,
// other alphas within one step.
void expectColour(const QColor& colour, RGBA expected) {
    EXPECT_NEAR(colour.redF(), expected.r, 1e-6);
    EXPECT_NEAR(colour.greenF(), expected.g, 1e-6);
    EXPECT_NEAR(colour.blueF(), expected.b, 1e-6);
    EXPECT_NEAR(colour.alphaF(), expected.a, 1.0 / 65535);
}

TEST(Colours, HexInitialisersSpreadTheirFields) {
    expectColour(colourWithHex6(0xFFD600, 1.0), {1.0, 214.0 / 255, 0.0, 1.0});
    expectColour(colourWithHex6(0x0C9BEE, 0.5), {12.0 / 255, 155.0 / 255, 238.0 / 255, 0.5});
    expectColour(colourWithHex6(0xAB123456, 1.0),
                 {0x12 / 255.0, 0x34 / 255.0, 0x56 / 255.0, 1.0});  // bits above ignored
    expectColour(colourWithHex3(0x0F0, 1.0), {0, 1, 0, 1});
    // Only the low twelve bits count: 0x8A7 gives nibbles 8, 10 and 7, each over 15, while the
    // alpha comes from the argument.
    expectColour(colourWithHex3(0xF8A7, 0.25), {8.0 / 15, 10.0 / 15, 7.0 / 15, 0.25});
    expectColour(colourWithHex4(0xF00F), {1, 0, 0, 1});
    // The lowest nibble is the alpha: 0x1234 gives alpha 4/15.
    expectColour(colourWithHex4(0x1234), {1.0 / 15, 2.0 / 15, 3.0 / 15, 4.0 / 15});
    // The low byte is the alpha, so 0x80 is black at 128/255.
    expectColour(colourWithHex8(0x80), {0, 0, 0, 128.0 / 255});
    expectColour(colourWithHex8(0x0681CAFF), {6.0 / 255, 129.0 / 255, 202.0 / 255, 1.0});

    EXPECT_EQ(Colours::warning(), colourWithHex6(0xFFD600, 1.0));
    EXPECT_EQ(&Colours::warning(), &Colours::warning());  // made once
    // rgb() puts the alpha in the top byte, so an opaque colour reads as 0xFF before its six hex
    // digits.
    EXPECT_EQ(Colours::controlsStart().rgb(), 0xFF0C9BEEu);
    EXPECT_EQ(Colours::controlsEnd().rgb(), 0xFF0681CAu);
    EXPECT_EQ(Colours::videoBackground().rgb(), 0xFFCEE0EBu);
}

TEST(ImageWithCornerRadius, CutsTheCornersOnly) {
    QImage square(40, 40, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::red);

    const QImage same = imageWithCornerRadius(square, 0);
    EXPECT_EQ(same.cacheKey(), square.cacheKey());  // the very same image
    // A negative radius hands back the same image, as zero does.
    EXPECT_EQ(imageWithCornerRadius(square, -3).cacheKey(), square.cacheKey());

    const QImage rounded = imageWithCornerRadius(square, 10);
    EXPECT_NE(rounded.cacheKey(), square.cacheKey());
    EXPECT_EQ(rounded.size(), square.size());
    // These pixels lie outside the 10-point arcs, (1,1) included, so they are fully transparent.
    for (const QPoint corner : {QPoint(0, 0), QPoint(39, 0), QPoint(0, 39), QPoint(39, 39), QPoint(1, 1)}) {
        EXPECT_EQ(qAlpha(rounded.pixel(corner)), 0) << corner.x() << "," << corner.y();
    }
    for (const QPoint kept : {QPoint(20, 20), QPoint(20, 0), QPoint(0, 20), QPoint(10, 10)}) {
        EXPECT_EQ(rounded.pixel(kept), square.pixel(kept)) << kept.x() << "," << kept.y();
    }

    // The radius is in points: at twice the pixels, the cut is twice as deep.
    QImage retina(80, 80, QImage::Format_ARGB32_Premultiplied);
    retina.setDevicePixelRatio(2);
    retina.fill(Qt::red);
    const QImage roundedRetina = imageWithCornerRadius(retina, 10);
    EXPECT_EQ(roundedRetina.devicePixelRatio(), 2);
    // At ratio 2 the arc spans 20 pixels around the centre (20,20): (4,4) lies about 22.6 pixels
    // away, outside it, while the centre stays opaque.
    EXPECT_EQ(qAlpha(roundedRetina.pixel(4, 4)), 0);
    EXPECT_EQ(qAlpha(roundedRetina.pixel(20, 20)), 255);
}

TEST(Timer, FiresOnceAfterItsDelay) {
    test::ManualClockScope time;
    int fired = 0;
    Timer::after(2s, [&] { ++fired; });  // the handle is dropped: the timer lives on
    // One millisecond short of the delay, so nothing fires yet.
    time.clock->advance(1999ms);
    test::processPendingEvents();
    EXPECT_EQ(fired, 0);
    time.clock->advance(1ms);
    test::processPendingEvents();
    EXPECT_EQ(fired, 1);
    // A one-shot timer does not fire again, however much more time passes.
    time.clock->advance(10s);
    test::processPendingEvents();
    EXPECT_EQ(fired, 1);

    // newAfter makes the timer without scheduling it: nothing fires until start().
    const auto unscheduled = Timer::newAfter(1s, [&] { ++fired; });
    time.clock->advance(5s);
    test::processPendingEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(unscheduled->isValid());
    unscheduled->start();
    time.clock->advance(1s);
    test::processPendingEvents();
    EXPECT_EQ(fired, 2);
    // Once it has fired, the one-shot timer is no longer valid.
    EXPECT_FALSE(unscheduled->isValid());

    const auto cancelled = Timer::after(1s, [&] { ++fired; });
    // Invalidated before its delay, the timer never runs its handler.
    cancelled->invalidate();
    time.clock->advance(2s);
    test::processPendingEvents();
    EXPECT_EQ(fired, 2);
}

TEST(Timer, RepeatsUntilInvalidatedFromItsHandler) {
    test::ManualClockScope time;
    std::vector<double> firedAt;
    const auto start = time.clock->now();
    // The handler is given its own Timer and invalidates it on the third firing. Without that, ten
    // half-second steps would give ten firings.
    std::weak_ptr<Timer> weak = Timer::every(0.5s, [&](Timer& timer) {
        firedAt.push_back(std::chrono::duration<double>(time.clock->now() - start).count());
        if (firedAt.size() == 3) timer.invalidate();
    });
    EXPECT_FALSE(weak.expired());  // the scheduled timer keeps itself
    for (int step = 0; step < 10; ++step) {
        time.clock->advance(500ms);
        test::processPendingEvents();
    }
    EXPECT_EQ(firedAt, (std::vector<double>{0.5, 1.0, 1.5}));
    EXPECT_TRUE(weak.expired());  // invalidated and released

    int fired = 0;
    const auto repeating = Timer::newWithEvery(1s, [&] { ++fired; });
    EXPECT_TRUE(repeating->repeats());
    repeating->start();
    repeating->start();  // a timer starts once
    time.clock->advance(3s);
    test::processPendingEvents();
    // Three seconds at one a second give three firings, so the second start added no schedule of
    // its own.
    EXPECT_EQ(fired, 3);
    repeating->invalidate();
    time.clock->advance(3s);
    test::processPendingEvents();
    EXPECT_EQ(fired, 3);
}

TEST(ClockAnimation, ReportsProgressAndOnlyTheLatestCompletes) {
    test::ManualClockScope time;
    ClockAnimation animation;
    std::vector<double> frames;
    int firstCompleted = 0;
    int secondCompleted = 0;
    animation.start(
        100ms, [&](double progress) { frames.push_back(progress); }, [&] { ++firstCompleted; });
    // start reports progress 0 at once, before any time passes.
    EXPECT_EQ(frames, std::vector<double>{0.0});
    time.clock->advance(50ms);
    test::processPendingEvents();
    EXPECT_TRUE(animation.isRunning());
    EXPECT_NEAR(animation.progress(), 0.5, 1e-9);
    ASSERT_FALSE(frames.empty());
    // The reported frames may lag the animation's progress, so only an upper bound is checked.
    EXPECT_LE(frames.back(), 0.5);

    // A new start replaces the running one: the first completion never runs. A null progress
    // callback is accepted.
    animation.start(100ms, nullptr, [&] { ++secondCompleted; });
    time.clock->advance(200ms);
    test::processPendingEvents();
    EXPECT_EQ(firstCompleted, 0);
    EXPECT_EQ(secondCompleted, 1);
    EXPECT_FALSE(animation.isRunning());
    EXPECT_EQ(animation.progress(), 1.0);

    animation.start(100ms, nullptr, [&] { ++secondCompleted; });
    // stop drops the pending completion, so the count stays at one.
    animation.stop();
    time.clock->advance(200ms);
    test::processPendingEvents();
    EXPECT_EQ(secondCompleted, 1);
}

}  // namespace
}  // namespace qf
