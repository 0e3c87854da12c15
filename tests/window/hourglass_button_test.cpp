/*
 * Tests HourglassButton through one 64-pixel button per test, which has an empty and a full
 * picture pair plus a rollover pair, and whose click handler counts clicks. Events are sent to it
 * synchronously at its centre, and a manual clock moves the fill animation to a chosen point or to
 * its end. expectHourglass renders the button and compares it row by row with the two pictures
 * rendered alone: one shows below the fill fraction and the other above it. Further tests cover
 * the press and click rules, drawing while disabled, the value reported to accessibility, and
 * pictures that cannot be found.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/manual_clock_scope.h"
#include "support/qt/accessibility_recorder.h"
#include "support/qt/event_loop.h"
#include "window/artwork.h"
#include "window/hourglass_button.h"
#include "window/widget_rendering.h"

namespace qf {
namespace {

// Logical side of the button; at a pixel ratio of 2 the rendered image has 128 rows, so
// expectHourglass works in the rendered image's own rows.
constexpr int side = 64;

class HourglassButtonTest : public ::testing::Test {
protected:
    // At percent 0 the empty picture fills every row, and the full picture rises from the bottom
    // as percent grows; the rollover names are the pair shown in their place while rollover is on
    // and the pointer is inside.
    HourglassButtonTest() {
        button.resize(side, side);
        button.setEmptyImageName("bt-publish-filled");
        button.setFullImageName("bt-publish");
        button.setEmptyRolloverImageName("bt-stop-filled");
        button.setFullRolloverImageName("bt-stop");
        button.setClickHandler([this] { ++clicks; });
    }

    // QApplication::sendEvent delivers at once, so a test can check the button's state on the next
    // line without running the event loop.
    void send(QEvent::Type type) {
        const QPointF inside(side / 2.0, side / 2.0);
        if (type == QEvent::Enter) {
            QEnterEvent event(inside, inside, inside);
            QApplication::sendEvent(&button, &event);
        } else if (type == QEvent::Leave) {
            QEvent event(QEvent::Leave);
            QApplication::sendEvent(&button, &event);
        } else {
            // A press carries the left button as held, while a release carries no held buttons, as
            // the mouse state after the release has none.
            QMouseEvent event(type, inside, inside, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                              Qt::NoModifier);
            QApplication::sendEvent(&button, &event);
        }
    }

    // Checks that every device-pixel row of the rendered button shows the
    // lower picture below height fraction p and the upper one above it (the
    // row on the boundary is not judged).
    void expectHourglass(const QImage& shown, const char* upper, const char* lower, double p, qreal dpr) {
        const QImage upperImage = test::render(artwork::icon(upper), {side, side}, dpr);
        const QImage lowerImage = test::render(artwork::icon(lower), {side, side}, dpr);
        const int height = shown.height();
        // The boundary counts rows down from the top: with 64 rows and p = 0.25 it is 48, so rows
        // 0 to 46 must match upper and rows 49 to 63 must match lower.
        const double boundary = height - p * height;
        int upperRowsThatDiffer = 0;
        for (int y = 0; y < height; ++y) {
            // Skips rows whose centre is less than a row from the boundary: for a boundary of 48
            // these are rows 47 and 48.
            if (std::abs(y + 0.5 - boundary) < 1.0) continue;
            const QImage& expected = y < boundary ? upperImage : lowerImage;
            const QImage& other = y < boundary ? lowerImage : upperImage;
            // ASSERT_TRUE inside this void helper returns from the helper only; the calling test
            // goes on, which is why the trace and message name the row and percent.
            ASSERT_TRUE(test::sameRow(shown, expected, y))
                << "row " << y << " of " << height << " at percent " << p;
            // Counts every judged row, in either half, where the shown row also differs from the
            // picture not expected there.
            if (!test::sameRow(shown, other, y)) ++upperRowsThatDiffer;
        }
        // The two pictures differ, so the comparison above means something.
        EXPECT_GT(upperRowsThatDiffer, height / 2);
    }

    // Each test gets a fresh button and click count, since gtest builds the fixture anew for every
    // test.
    HourglassButton button;
    int clicks = 0;
};

TEST_F(HourglassButtonTest, NewButtonIsEnabledEmptyAndUnpressed) {
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.percent(), 0.0f);
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(button.alphaValue(), 1.0);
    expectHourglass(test::render(button), "bt-publish-filled", "bt-publish", 0.0, 1.0);
}

// The cases run in turn on one button, so each starts animating from the previous case's fill;
// advancing the full animationDuration and then handling pending events brings the shown fill to
// its target before rendering.
TEST_F(HourglassButtonTest, FullPictureRisesWithPercentAtAnyPixelRatio) {
    test::ManualClockScope time;
    struct Case {
        float percent;
        bool reversed;
        qreal dpr;
    };
    const Case cases[] = {
        {0.25f, false, 1.0}, {0.5f, false, 1.0}, {1.0f, false, 1.0}, {0.5f, false, 2.0}, {0.25f, true, 1.0},
        {0.5f, true, 2.0},   {0.0f, true, 1.0},  {1.5f, false, 1.0},  // unclamped: cut off by the bounds
        {-0.5f, false, 1.0},
    };
    for (const Case& c : cases) {
        button.setReversed(c.reversed);
        button.setPercent(c.percent);
        time.clock->advance(HourglassButton::animationDuration);
        test::processPendingEvents();
        SCOPED_TRACE(testing::Message()
                     << "percent " << c.percent << (c.reversed ? " reversed" : "") << " at " << c.dpr << "x");
        const QImage shown = test::render(button, c.dpr);
        // Percent is not clamped by the button, but the picture cannot go past its bounds: 1.5 is
        // expected as all full and -0.5 as all empty.
        const double p = std::clamp(static_cast<double>(c.percent), 0.0, 1.0);
        if (c.reversed) {
            // The full picture fills the top percent of the height.
            expectHourglass(shown, "bt-publish", "bt-publish-filled", 1.0 - p, c.dpr);
        } else {
            expectHourglass(shown, "bt-publish-filled", "bt-publish", p, c.dpr);
        }
    }
}

TEST_F(HourglassButtonTest, RolloverPairShowsOnlyInsideAndWhenOn) {
    test::ManualClockScope time;
    button.setPercent(0.5f);
    // The displayed fill follows the clock without an event pass (the animation test reads it that
    // way), so the renders below show 0.5.
    time.clock->advance(HourglassButton::animationDuration);

    // With rollover on and immediately set but no pointer yet inside, the normal pair still shows;
    // only the enter switches to the rollover pair.
    button.showRollOver(true, true);
    expectHourglass(test::render(button), "bt-publish-filled", "bt-publish", 0.5, 1.0);  // not inside
    send(QEvent::Enter);
    expectHourglass(test::render(button), "bt-stop-filled", "bt-stop", 0.5, 1.0);

    // Without "immediately" the change waits for the next pointer event.
    button.showRollOver(false, false);
    expectHourglass(test::render(button), "bt-stop-filled", "bt-stop", 0.5, 1.0);
    send(QEvent::MouseButtonPress);
    // During a press the pictures shown are the "-click" names of the pair in use, which after the
    // deferred change is the normal pair again.
    expectHourglass(test::render(button), "bt-publish-filled-click", "bt-publish-click", 0.5, 1.0);
    send(QEvent::MouseButtonRelease);
    expectHourglass(test::render(button), "bt-publish-filled", "bt-publish", 0.5, 1.0);

    button.showRollOver(true, true);
    send(QEvent::MouseButtonPress);
    expectHourglass(test::render(button), "bt-stop-filled-click", "bt-stop-click", 0.5, 1.0);
    // Leaving, even in mid-press, restores the normal pair although rollover is on.
    send(QEvent::Leave);
    expectHourglass(test::render(button), "bt-publish-filled", "bt-publish", 0.5, 1.0);
}

TEST_F(HourglassButtonTest, DisabledButtonIsDrawnAtReducedAlpha) {
    const QImage enabled = test::render(button);
    button.setEnabled(false);
    EXPECT_EQ(button.alphaValue(), HourglassButton::disabledAlpha);
    const QImage disabled = test::render(button);
    // The pixel is chosen where the enabled button is fully opaque, so the disabled render's alpha
    // shows the scale directly: 0.6 × 255 is about 153.
    const QPoint centre(side / 2, 8);  // inside the disc, outside the glyph
    ASSERT_EQ(qAlpha(enabled.pixel(centre)), 255);
    EXPECT_NEAR(qAlpha(disabled.pixel(centre)), 0.6 * 255, 1.0);
    button.setEnabled(true);
    EXPECT_EQ(qAlpha(test::render(button).pixel(centre)), 255);
}

// A click is counted only for a press followed by a release with no leave between them and the
// button enabled throughout; clicks stays at 1 through every other sequence here.
TEST_F(HourglassButtonTest, ClickNeedsPressAndReleaseWithoutAnExit) {
    send(QEvent::Enter);
    send(QEvent::MouseButtonPress);
    EXPECT_TRUE(button.isPressed());
    send(QEvent::MouseButtonRelease);
    EXPECT_FALSE(button.isPressed());
    EXPECT_EQ(clicks, 1);

    // Press, leave, release: the exit releases, and the release clicks nothing.
    send(QEvent::MouseButtonPress);
    send(QEvent::Leave);
    EXPECT_FALSE(button.isPressed());
    EXPECT_FALSE(button.isInside());
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 1);

    // Disabling releases a press; a press while disabled never clicks.
    send(QEvent::Enter);
    send(QEvent::MouseButtonPress);
    button.setEnabled(false);
    EXPECT_FALSE(button.isPressed());
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    button.setEnabled(true);
    // A release after re-enabling, with no press before it, clicks nothing.
    send(QEvent::MouseButtonRelease);
    EXPECT_EQ(clicks, 1);
}

TEST_F(HourglassButtonTest, KeyboardAndAccessibilityPressClick) {
    // StrongFocus lets the button take focus by tab and click, so the space key can reach it.
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
    QApplication::sendEvent(&button, &press);
    QApplication::sendEvent(&button, &release);
    EXPECT_EQ(clicks, 1);
    button.click();
    EXPECT_EQ(clicks, 2);
}

TEST_F(HourglassButtonTest, AScreenReaderReadsTheProgressFromTheStart) {
    test::AccessibilityRecorder events;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&button);
    ASSERT_TRUE(accessible);
    // The value is exposed only while a send shows (rollover on): 0.2 then reads as 0, and 0.554
    // reads as 55, on a 0 to 100 scale with step 1.
    EXPECT_EQ(accessible->role(), QAccessible::Button);

    // Each step: what the send does to the button, then the value read, the
    // value text and the value changes announced (none when the value read
    // stays).
    struct Step {
        const char* what;
        std::function<void()> act;
        double value;
        const char* text;
        std::vector<double> announced;
    };
    const Step steps[] = {
        {"new", [] {}, 0, "", {}},
        {"filled while idle", [&] { button.setPercent(0.2f); }, 0, "", {}},
        {"a send starts", [&] { button.showRollOver(true, false); }, 20, "20%", {20}},
        {"the send goes on", [&] { button.setPercent(0.554f); }, 55, "55%", {55}},
        {"the send ends", [&] { button.showRollOver(false, true); }, 0, "", {0}},
        {"ended again", [&] { button.showRollOver(false, true); }, 0, "", {}},
        {"emptied while idle", [&] { button.setPercent(0); }, 0, "", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Clearing before each act leaves only that step's events in the recorder.
        events.clear();
        step.act();
        QAccessibleValueInterface* value = accessible->valueInterface();
        ASSERT_TRUE(value);
        EXPECT_EQ(value->currentValue().toDouble(), step.value);
        EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
        EXPECT_EQ(value->maximumValue().toDouble(), 100.0);
        EXPECT_EQ(value->minimumStepSize().toDouble(), 1.0);
        EXPECT_EQ(accessible->text(QAccessible::Value), step.text);
        std::vector<double> announced;
        for (const QVariant& v : events.valuesOf(&button)) announced.push_back(v.toDouble());
        EXPECT_EQ(announced, step.announced);
        // No event may be raised for the button unless its interface offers what that event needs.
        EXPECT_EQ(events.eventsWithoutTheirInterface(), std::vector<std::string>());
    }
    // Read only: the send sets the progress, not the user.
    accessible->valueInterface()->setCurrentValue(40.0);
    // The last step left percent at 0, and the write of 40 did not change it.
    EXPECT_EQ(button.percent(), 0.0f);
}

TEST_F(HourglassButtonTest, ProgressAnimatesFromTheValueOnScreen) {
    test::ManualClockScope time;
    using namespace std::chrono_literals;

    // percent() holds the target at once, while displayedPercent starts from what is on screen and
    // moves there linearly over 0.1 s: 50 ms in, 0 → 1 reads 0.5.
    button.setPercent(1.0f);
    EXPECT_EQ(button.percent(), 1.0f);
    EXPECT_FLOAT_EQ(button.displayedPercent(), 0.0f);
    time.clock->advance(50ms);
    test::processPendingEvents();
    EXPECT_NEAR(button.displayedPercent(), 0.5, 1e-6);
    expectHourglass(test::render(button), "bt-publish-filled", "bt-publish", 0.5, 1.0);

    // A second step within 0.1 s starts where the picture is, not at the
    // first target.
    button.setPercent(0.0f);
    EXPECT_NEAR(button.displayedPercent(), 0.5, 1e-6);
    time.clock->advance(50ms);
    // The new step runs from 0.5 to 0 over a full 0.1 s, so 50 ms later it reads 0.25, and it
    // stays at 0 once finished.
    EXPECT_NEAR(button.displayedPercent(), 0.25, 1e-6);
    time.clock->advance(50ms);
    test::processPendingEvents();
    EXPECT_FLOAT_EQ(button.displayedPercent(), 0.0f);
    time.clock->advance(1s);
    EXPECT_FLOAT_EQ(button.displayedPercent(), 0.0f);
}

// A separate button with unknown picture names and no rollover pair must render with alpha 0 in
// every pixel.
TEST_F(HourglassButtonTest, MissingPicturesDrawNothing) {
    HourglassButton bare;
    bare.resize(side, side);
    bare.setEmptyImageName("no-such-picture");
    bare.setFullImageName("no-such-picture");
    const QImage shown = test::render(bare);
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) ASSERT_EQ(qAlpha(shown.pixel(x, y)), 0);
    }
}

}  // namespace
}  // namespace qf
