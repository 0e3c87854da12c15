// Trimming mode: when it can begin, the handles moved in code, with the mouse
// and with the keyboard, the trim points they set (observed), and how Trim
// and Cancel end the mode.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

#include "platform/qt/player/player_fixture.h"
#include "platform/qt/player/trim_marker.h"
#include "platform/qt/player/trim_strip.h"
#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using test::Movie;

// Every notification of the two trim points, in order.
struct TrimLog {
    // One notification: which point changed, its new time, and whether both points held numeric
    // times at that moment.
    struct Entry {
        char which;  // 'r' or 'f'
        MediaTime time;
        bool bothValid;
    };

    // Subscribes to both trim points of the item; the callbacks keep references to the item and to
    // this log, so the item must outlive the log and the log must stay where it was built. The
    // tests expect no entry from subscribing itself, only from later changes.
    explicit TrimLog(const PlayerItem& item) {
        // Builds the callback for one point; the tag letter is captured by value so each
        // subscription records its own letter.
        const auto record = [this, &item](char which) {
            return [this, &item, which](const MediaTime& time) {
                // bothValid is read from the item inside the notification, so it shows whether the
                // other point was already set when this one changed.
                entries.push_back({which, time,
                                   item.reversePlaybackEndTime()->isNumeric() &&
                                       item.forwardPlaybackEndTime()->isNumeric()});
            };
        };
        // The subscriptions are kept as members for as long as the log lives.
        reverse = item.reversePlaybackEndTime().observe(record('r'));
        forward = item.forwardPlaybackEndTime().observe(record('f'));
    }

    // Joins the tag letters in notification order, e.g. a first moveReverse followed by
    // moveForward gives "frf".
    std::string order() const {
        std::string text;
        for (const Entry& entry : entries) text += entry.which;
        return text;
    }

    std::vector<Entry> entries;
    Subscription reverse;
    Subscription forward;
};

// A ready movie in a 640×360 view, in trimming mode.
std::unique_ptr<test::Trimming> beginTrimming(Movie movie) { return test::beginTrimming(test::movie(movie)); }

double seconds(const Observable<MediaTime>& time) { return time->seconds(); }

// Sends the event synchronously, so its effect can be checked right after the call; the event's
// button is always the left one, while the held-buttons state varies with each call.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

TEST(PlayerTrimming, BeginsOnceTheItemIsReadyAndNotTwice) {
    PlayerView empty(nullptr, PlayerView::Rendering::software);
    EXPECT_FALSE(empty.canBeginTrimming());
    // Without a player, beginning is refused and the completion must never run.
    EXPECT_FALSE(empty.beginTrimming([](TrimResult) { FAIL() << "never began"; }));

    auto item = PlayerItem::make(test::movie(Movie::rampTS));
    PlayerView view(nullptr, PlayerView::Rendering::software);
    view.setPlayer(Player::make(item));
    EXPECT_FALSE(view.canBeginTrimming()) << "the movie is still loading";
    ASSERT_EQ(test::waitForStatus(*view.player()), PlayerStatus::readyToPlay);
    EXPECT_TRUE(view.canBeginTrimming());

    std::vector<bool> trimmingSeen;
    // Records every change of the trimming state, so a single begin and end must give exactly true
    // then false.
    const Subscription watch = view.trimming().observe([&](bool on) { trimmingSeen.push_back(on); });
    int calls = 0;
    ASSERT_TRUE(view.beginTrimming([&](TrimResult) { ++calls; }));
    EXPECT_FALSE(view.canBeginTrimming());
    // A second begin is refused while trimming is active, and its completion must not run.
    EXPECT_FALSE(view.beginTrimming([](TrimResult) { FAIL() << "a second trimming never began"; }));
    EXPECT_TRUE(view.trimAction()->isEnabled());
    // The points stay invalid until a handle moves; the handles show the
    // whole movie.
    EXPECT_FALSE(item->reversePlaybackEndTime()->isValid());
    EXPECT_FALSE(item->forwardPlaybackEndTime()->isValid());
    auto* strip = view.findChild<TrimStrip*>(QStringLiteral("trimStrip"));
    ASSERT_NE(strip, nullptr);
    EXPECT_TRUE(strip->isVisibleTo(&view));
    // While the item's points are still invalid, the strip's selection spans 0 to the full
    // duration.
    EXPECT_EQ(strip->selection().reverse, MediaTime::zero());
    EXPECT_EQ(strip->selection().forward, item->duration());

    view.trimAction()->trigger();
    // Triggering Trim does not run the completion at once; it runs only after pending events are
    // processed.
    EXPECT_EQ(calls, 0) << "the completion runs later, on the main queue";
    test::processPendingEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(trimmingSeen, (std::vector<bool>{true, false}));
    EXPECT_TRUE(view.canBeginTrimming()) << "trimming can begin again";
    EXPECT_FALSE(view.trimAction()->isEnabled());
}

TEST(PlayerTrimming, HandlesSetTheTrimPointsAndShowTheFrameAtTheCut) {
    auto trimming = beginTrimming(Movie::rampTS);
    PlayerItem& item = *trimming->loaded.item;
    TrimStrip& strip = *trimming->strip;
    const test::FrameClock frames(test::movie(Movie::rampTS));
    const double length = item.duration().seconds();
    TrimLog log(item);

    // The first move sets the other point first, so that the move's own
    // notification finds both valid.
    strip.moveReverse(2.0);
    // The forward point is set to the full length first, then the reverse point to 2 s, so the
    // reverse notification already sees both points valid.
    ASSERT_EQ(log.order(), "fr");
    EXPECT_DOUBLE_EQ(log.entries[0].time.seconds(), length);
    EXPECT_NEAR(log.entries[1].time.seconds(), 2.0, 1e-6);
    EXPECT_TRUE(log.entries[1].bothValid);
    // Waits up to 5 s for the picture to show the frame on screen at 2 s, the cut point.
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            return std::abs(test::pictureGrey(*trimming->loaded.view) -
                            test::rampGrey(frames.shownAt(2'000'000))) < 3.5;
        },
        std::chrono::seconds(5)))
        << test::pictureGrey(*trimming->loaded.view) << " for " << test::rampGrey(frames.shownAt(2'000'000))
        << " at " << trimming->loaded.player->currentTime()->seconds();

    // Only one more entry is added, because the reverse point is already set.
    strip.moveForward(5.0);
    EXPECT_EQ(log.order(), "frf");
    EXPECT_NEAR(seconds(item.forwardPlaybackEndTime()), 5.0, 1e-6);
    // The picture shows the last frame inside the selection.
    ASSERT_TRUE(test::processEventsUntil(
        [&] {
            // One microsecond before 5 s picks the last frame that still lies inside the
            // selection.
            return std::abs(test::pictureGrey(*trimming->loaded.view) -
                            test::rampGrey(frames.shownAt(4'999'999))) < 3.5;
        },
        std::chrono::seconds(5)))
        << test::pictureGrey(*trimming->loaded.view) << " for " << test::rampGrey(frames.shownAt(4'999'999));

    // Handles never cross: each stops one frame before the other.
    strip.moveReverse(9.0);
    // The reverse point stops one 30 fps frame before the forward point: 5.0 − 1/30 ≈ 4.9667 s.
    EXPECT_NEAR(seconds(item.reversePlaybackEndTime()), 5.0 - 1.0 / 30, 1e-6);
    strip.moveForward(-3.0);
    // The forward point stops one frame after the reverse point at 4.9667 s, which gives 5.0
    // again.
    EXPECT_NEAR(seconds(item.forwardPlaybackEndTime()), 5.0, 1e-6);
    strip.moveReverse(-1.0);
    EXPECT_EQ(seconds(item.reversePlaybackEndTime()), 0.0);
    strip.moveForward(99.0);
    EXPECT_DOUBLE_EQ(seconds(item.forwardPlaybackEndTime()), length);
}

TEST(PlayerTrimming, DraggingAHandleWithTheMouse) {
    auto trimming = beginTrimming(Movie::rampTS);
    PlayerItem& item = *trimming->loaded.item;
    TrimStrip& strip = *trimming->strip;
    TrimLog log(item);
    auto* handle = strip.findChild<TrimMarker*>(QStringLiteral("trimEndHandle"));
    ASSERT_NE(handle, nullptr);
    const TrimTrack track = strip.track();
    ASSERT_GT(track.width, 200);
    // One pixel of track width, in seconds; it sets the tolerance for a drag.
    const double secondsPerPixel = track.duration / track.width;

    // Press on the handle off its anchor, drag to where 6 s lies: the grip
    // point keeps its place under the pointer.
    const QPointF grip(handle->anchor() + 5, handle->height() / 2.0);
    sendMouse(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton);
    for (double target : {8.0, 7.0, 6.0}) {
        // The target is computed in strip coordinates and converted with mapFromParent into the
        // handle's own coordinates.
        const QPointF inStrip(track.xForTime(target) + 5, grip.y() + handle->y());
        sendMouse(handle, QEvent::MouseMove, handle->mapFromParent(inStrip), Qt::LeftButton);
    }
    sendMouse(handle, QEvent::MouseButtonRelease, handle->mapFromParent(QPointF(track.xForTime(6.0) + 5, 10)),
              Qt::NoButton);
    EXPECT_NEAR(seconds(item.forwardPlaybackEndTime()), 6.0, secondsPerPixel);
    EXPECT_EQ(seconds(item.reversePlaybackEndTime()), 0.0);
    // The first drag sets the other point first (reverse to 0), then each of the three moves gives
    // one forward entry; the release adds none.
    EXPECT_EQ(log.order(), "rfff");
    test::processPendingEvents();
    // The handle's position is checked only after events are processed.
    EXPECT_NEAR(handle->geometry().left(), track.xForTime(seconds(item.forwardPlaybackEndTime())), 1.0)
        << "the handle follows its point";

    // A move without a press does nothing; a click on the track moves the
    // play head there, inside the selection.
    sendMouse(handle, QEvent::MouseMove, QPointF(-200, 5), Qt::NoButton);
    EXPECT_EQ(log.entries.size(), 4u);
    std::optional<double> landed;
    const Subscription position = trimming->loaded.player->currentTime().observe(
        [&](const MediaTime& time) { landed = time.seconds(); });
    // 3 s lies inside the 0–6 s selection, so the play head may land there.
    sendMouse(&strip, QEvent::MouseButtonPress, QPointF(track.xForTime(3.0), strip.height() / 2.0),
              Qt::LeftButton);
    // Allows two pixels' worth of seconds, because of the rounding between time and pixel.
    ASSERT_TRUE(
        test::processEventsUntil([&] { return landed && std::abs(*landed - 3.0) < 2 * secondsPerPixel; }));
}

TEST(PlayerTrimming, KeyboardMovesHandlesAndEndsTrimming) {
    auto trimming = beginTrimming(Movie::rampTS);
    PlayerView& view = *trimming->loaded.view;
    PlayerItem& item = *trimming->loaded.item;
    auto* start = trimming->strip->findChild<TrimMarker*>(QStringLiteral("trimStartHandle"));
    ASSERT_NE(start, nullptr);
    view.activateWindow();
    // The start handle needs the focus to receive the key clicks.
    start->setFocus();
    // Steps from 0 are counted from the movie's first frame time, not from zero.
    const double first = item.firstFrameTime().seconds();

    // A step waits for the movie's frames there to be read.
    const auto startReaches = [&](double expected) {
        return test::processEventsUntil(
            [&] { return std::abs(seconds(item.reversePlaybackEndTime()) - expected) < 1e-6; });
    };
    QTest::keyClick(start, Qt::Key_Right);
    EXPECT_TRUE(startReaches(first + 1.0 / 30)) << "one frame on";
    QTest::keyClick(start, Qt::Key_Right);
    EXPECT_TRUE(startReaches(first + 2.0 / 30));
    // Shift moves by one second instead of one frame: first + 2/30 + 1.
    QTest::keyClick(start, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(startReaches(first + 2.0 / 30 + 1)) << "a second on";
    QTest::keyClick(start, Qt::Key_Left);
    // From first + 32/30, Left steps back one frame to first + 31/30.
    EXPECT_TRUE(startReaches(first + 31.0 / 30)) << "back to the frame before";
    QTest::keyClick(start, Qt::Key_Home);
    // Home goes to 0, not to the first frame time.
    EXPECT_TRUE(startReaches(0.0));

    // Tab reaches every control of the strip.
    trimming->strip->findChild<QWidget*>(QStringLiteral("stripPlayButton"))->setFocus();
    // Starting from the play button, records the focused widget before each of six Tab presses.
    std::vector<QString> reached;
    for (int i = 0; i < 6; ++i) {
        reached.push_back(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (std::vector<QString>{"stripPlayButton", "trimStartHandle", "playHead",
                                             "trimEndHandle", "cancelButton", "trimButton"}));

    // Return in the strip presses Trim.
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Return);
    test::processPendingEvents();
    EXPECT_EQ(trimming->results, std::vector<TrimResult>{TrimResult::trim});
    EXPECT_FALSE(view.trimming().get());
}

TEST(PlayerTrimming, CancelRestoresThePointsTrimKeepsThem) {
    auto trimming = beginTrimming(Movie::rampTS);
    PlayerView& view = *trimming->loaded.view;
    PlayerItem& item = *trimming->loaded.item;
    trimming->strip->moveReverse(1.0);
    trimming->strip->moveForward(4.0);
    // The log is created after the moves, so it records only the restoration that Cancel brings.
    TrimLog log(item);
    view.cancelAction()->trigger();
    test::processPendingEvents();
    EXPECT_EQ(trimming->results, std::vector<TrimResult>{TrimResult::cancel});
    EXPECT_FALSE(item.reversePlaybackEndTime()->isValid()) << "as before trimming began";
    EXPECT_FALSE(item.forwardPlaybackEndTime()->isValid());
    EXPECT_EQ(log.order(), "rf") << "the restored points notify";

    // The new completion appends to the same results vector, so the cancel from before stays
    // first.
    ASSERT_TRUE(view.beginTrimming([&](TrimResult result) { trimming->results.push_back(result); }));
    trimming->strip->moveReverse(1.0);
    view.trimAction()->trigger();
    // The second trigger adds no result, because the first trigger ended trimming and disabled the
    // action.
    view.trimAction()->trigger();  // disabled once trimming has ended
    test::processPendingEvents();
    EXPECT_EQ(trimming->results, (std::vector<TrimResult>{TrimResult::cancel, TrimResult::trim}));
    // Trim keeps the point set during trimming rather than restoring it.
    EXPECT_NEAR(seconds(item.reversePlaybackEndTime()), 1.0, 1e-6);
}

TEST(PlayerTrimming, HiddenButtonsKeepTheTrimActionAndTheStripKeepsItsInset) {
    auto trimming = beginTrimming(Movie::rampTS);
    PlayerView& view = *trimming->loaded.view;
    view.setTrimButtonsHidden(true);
    view.setTrimStripRightInset(20);
    for (const char* name : {"trimButton", "cancelButton"}) {
        auto* button = trimming->strip->findChild<QToolButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisibleTo(&view)) << name;
    }
    // QRect::right() is inclusive (left + width − 1), so the extra −1 gives the gap to the view's
    // right edge.
    EXPECT_EQ(view.width() - trimming->strip->geometry().right() - 1, 20);
    view.resize(800, 450);
    EXPECT_EQ(view.width() - trimming->strip->geometry().right() - 1, 20);
    // With the buttons hidden, the 800 px wide view leaves the track more than 600 px.
    EXPECT_GT(trimming->strip->track().width, 600) << "the track takes the buttons' room";

    view.trimAction()->trigger();
    test::processPendingEvents();
    EXPECT_EQ(trimming->results, std::vector<TrimResult>{TrimResult::trim});
}

TEST(PlayerTrimming, PointsSetInCodeNotifyAndMoveTheHandles) {
    // A movie over 140 s gets the selection 0 to 140 s before trimming begins.
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::long150), QSize(640, 360));
    ASSERT_TRUE(test::isReady(*loaded.player));
    PlayerItem& item = *loaded.item;
    ASSERT_NEAR(item.duration().seconds(), 150.0, 0.01);
    TrimLog log(item);
    // The times are made with the duration's timescale, so the exact comparisons with duration and
    // 140 s can match.
    const std::int32_t scale = item.duration().timescale;
    item.setReversePlaybackEndTime(MediaTime::makeWithSeconds(0, scale));
    item.setForwardPlaybackEndTime(MediaTime::makeWithSeconds(140, scale));
    ASSERT_EQ(log.order(), "rf");
    // The reverse point is set first, while the forward point is not yet numeric.
    EXPECT_FALSE(log.entries[0].bothValid);
    EXPECT_TRUE(log.entries[1].bothValid);
    EXPECT_EQ(item.forwardPlaybackEndTime().get(), MediaTime::makeWithSeconds(140, scale));

    ASSERT_TRUE(loaded.view->beginTrimming([](TrimResult) {}));
    auto* strip = loaded.view->findChild<TrimStrip*>(QStringLiteral("trimStrip"));
    auto* end = strip->findChild<TrimMarker*>(QStringLiteral("trimEndHandle"));
    test::processPendingEvents();
    EXPECT_NEAR(end->geometry().left(), strip->track().xForTime(140), 1.0);
    item.setForwardPlaybackEndTime(MediaTime::makeWithSeconds(70, scale));
    // No event processing happens here: the handle follows a change of its point at once.
    EXPECT_NEAR(end->geometry().left(), strip->track().xForTime(70), 1.0);
    // Times past the movie are clamped into it.
    item.setForwardPlaybackEndTime(MediaTime::makeWithSeconds(200, scale));
    EXPECT_EQ(item.forwardPlaybackEndTime().get(), item.duration());
    item.setReversePlaybackEndTime(MediaTime::makeWithSeconds(-4, scale));
    EXPECT_EQ(item.reversePlaybackEndTime().get(), MediaTime::zero());
}

TEST(PlayerTrimming, PlaybackStaysInsideTheSelection) {
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::rampTS));
    ASSERT_TRUE(test::isReady(*loaded.player));
    PlayerItem& item = *loaded.item;
    const test::FrameClock frames(test::movie(Movie::rampTS));
    // Selects 2–3 s; the player starts outside it, before 2 s.
    item.setReversePlaybackEndTime(MediaTime::makeWithSeconds(2, 1));
    item.setForwardPlaybackEndTime(MediaTime::makeWithSeconds(3, 1));
    // In the first round play starts from before the selection; in the second it starts from the
    // end where the first round paused.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // From before the selection (then from its end), play starts at its start.
        std::optional<double> firstSeen;
        const Subscription position = loaded.player->currentTime().observe([&](const MediaTime& time) {
            // Only times reported while playing count, so the position before play starts is
            // ignored.
            if (!firstSeen && loaded.player->playing().get()) firstSeen = time.seconds();
        });
        loaded.player->play();
        ASSERT_TRUE(test::processEventsUntil([&] { return loaded.player->playing().get(); }));
        ASSERT_TRUE(test::processEventsUntil([&] { return !loaded.player->playing().get(); }));
        ASSERT_TRUE(firstSeen.has_value());
        // The frame shown at the selection's start starts at or before it.
        EXPECT_GE(*firstSeen,
                  static_cast<double>(frames.startMicros(frames.shownAt(2'000'000))) / 1e6 - 1e-6);
        EXPECT_LT(*firstSeen, 2.2);
        // It pauses on the frame shown at the selection's end.
        ASSERT_TRUE(test::processEventsUntil([&] {
            return std::abs(test::pictureGrey(*loaded.view) - test::rampGrey(frames.shownAt(3'000'000))) <
                   3.5;
        }));
    }
}

TEST(PlayerTrimming, ControlsHaveNamesAndTheMarksAreSliders) {
    auto trimming = beginTrimming(Movie::rampTS);
    PlayerView& view = *trimming->loaded.view;
    view.setControlsStyle(ControlsStyle::inlineBar);
    for (QWidget* widget : view.findChildren<QWidget*>()) {
        // Only widgets reachable with Tab must carry a name a screen reader can read.
        if (widget->focusPolicy() & Qt::TabFocus) {
            // What a screen reader reads: the accessible name or the text.
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << widget->metaObject()->className();
        }
    }
    // The two handles and the play head must each show as a named slider.
    for (const char* name : {"trimStartHandle", "trimEndHandle", "playHead"}) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(
            trimming->strip->findChild<TrimMarker*>(QString::fromLatin1(name)));
        ASSERT_NE(accessible, nullptr) << name;
        EXPECT_EQ(accessible->role(), QAccessible::Slider) << name;
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty()) << name;
    }
}

}  // namespace
}  // namespace qf
