// The trimming strip beyond its handles: the play/pause button that plays
// the selection, Space in the view's window, the movie's pictures along the
// track (asked for once the first picture shows, cancelled by a new movie),
// what a screen reader reads, sets and hears of the strip, and the movie's
// length on the strip and the sliders whenever it comes.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <array>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/qt/player/play_button.h"
#include "platform/qt/player/player_fixture.h"
#include "platform/qt/player/trim_marker.h"
#include "platform/qt/player/trim_strip.h"
#include "platform/qt/value_label.h"
#include "support/qt/accessibility_recorder.h"
#include "support/qt/event_loop.h"
#include "support/qt/movie_span_reading.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

using media::MediaTime;
using test::Movie;

QAccessibleInterface* accessibleOf(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

QString accessibleName(QWidget* widget) { return accessibleOf(widget)->text(QAccessible::Name); }

void waitAWhile() {
    test::processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
}

// A serial queue held shut until it is opened (or goes): what is queued on
// it waits.
class ShutQueue {
public:
    ShutQueue() {
        queue_->async([opened = opened_.get_future().share()] {
            // The queue's worker, until the test opens it.
            opened.wait();
        });
    }
    ~ShutQueue() { open(); }
    ShutQueue(const ShutQueue&) = delete;
    ShutQueue& operator=(const ShutQueue&) = delete;

    void open() {
        if (open_) return;
        open_ = true;
        opened_.set_value();
    }
    const std::shared_ptr<DispatchQueue>& queue() const { return queue_; }

private:
    std::promise<void> opened_;
    bool open_ = false;
    std::shared_ptr<DispatchQueue> queue_ = DispatchQueue::serial("shut", QoS::userInitiated);
};

TEST(TrimStrip, ThePlayButtonPlaysTheSelection) {
    auto trimming = test::beginTrimming(test::movie(Movie::rampTS));
    Player& player = *trimming->loaded.player;
    PlayerItem& item = *trimming->loaded.item;
    auto* button = trimming->strip->findChild<PlayButton*>(QStringLiteral("stripPlayButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisibleTo(trimming->loaded.view.get()));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(accessibleName(button), "Play");

    const test::FrameClock frames(test::movie(Movie::rampTS));
    item.setReversePlaybackEndTime(MediaTime::makeWithSeconds(2, 1));
    item.setForwardPlaybackEndTime(MediaTime::makeWithSeconds(3, 1));
    std::optional<double> firstSeen;
    const Subscription position = player.currentTime().observe([&](const MediaTime& time) {
        if (!firstSeen && player.playing().get()) firstSeen = time.seconds();
    });
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return player.playing().get(); }));
    EXPECT_EQ(accessibleName(button), "Pause");
    // From the selection's start to its end, where it pauses.
    ASSERT_TRUE(test::processEventsUntil([&] { return !player.playing().get(); }));
    EXPECT_EQ(accessibleName(button), "Play");
    ASSERT_TRUE(firstSeen.has_value());
    EXPECT_GE(*firstSeen, static_cast<double>(frames.startMicros(frames.shownAt(2'000'000))) / 1e6 - 1e-6);
    EXPECT_LT(*firstSeen, 2.2);
    ASSERT_TRUE(test::processEventsUntil([&] {
        return std::abs(test::pictureGrey(*trimming->loaded.view) -
                        test::rampGrey(frames.shownAt(3'000'000))) < 3.5;
    }));

    // Pressed while it plays, it pauses.
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return player.playing().get(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(test::processEventsUntil([&] { return !player.playing().get(); }));
    EXPECT_LT(player.currentTime()->seconds(), 2.9);
}

TEST(TrimStrip, SpaceInTheWindowPlaysUnlessTheFocusedControlTakesIt) {
    test::LoadedMovie loaded = test::loadMovie(test::movie(Movie::rampTS));
    ASSERT_TRUE(test::isReady(*loaded.player));
    const Player& player = *loaded.player;
    QWidget window;
    auto* column = new QVBoxLayout(&window);  // the window owns its layout and children
    auto* field = new QPlainTextEdit(&window);
    auto* button = new QPushButton(QStringLiteral("Other"), &window);
    column->addWidget(field);
    column->addWidget(button);
    int presses = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++presses; });
    window.show();
    loaded.view->playWithSpaceIn(&window);

    // A text field types it; a button presses itself.
    QTest::keyClick(field, Qt::Key_Space);
    EXPECT_EQ(field->toPlainText(), " ");
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(presses, 1);
    waitAWhile();
    EXPECT_FALSE(player.playing().get());

    // Where nothing takes it, it plays and pauses; with a modifier it does not.
    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(test::processEventsUntil([&] { return player.playing().get(); }));
    QTest::keyClick(&window, Qt::Key_Space, Qt::ControlModifier);
    waitAWhile();
    EXPECT_TRUE(player.playing().get());
    QTest::keyClick(&window, Qt::Key_Space);
    ASSERT_TRUE(test::processEventsUntil([&] { return !player.playing().get(); }));

    loaded.view->playWithSpaceIn(nullptr);
    QTest::keyClick(&window, Qt::Key_Space);
    waitAWhile();
    EXPECT_FALSE(player.playing().get());
}

// The colour of the colour steps' key frame shown at a time of the track:
// the one nearest it.
std::array<double, 3> colourNear(double seconds) {
    constexpr std::array<std::array<double, 3>, 4> colours{
        {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}}};
    return colours[static_cast<std::size_t>(std::clamp(std::lround(seconds), 0L, 3L))];
}

TEST(TrimStrip, ThePicturesOfTheMovieLieAlongTheTrack) {
    auto trimming = test::beginTrimming(test::movie(Movie::colourSteps));
    TrimStrip& strip = *trimming->strip;
    ASSERT_TRUE(test::processEventsUntil([&] { return strip.thumbnails().complete(); }));
    EXPECT_EQ(strip.thumbnails().count(), 4u) << "one picture for each key frame";

    // Each place shows the key frame nearest the time at its middle, dimmed
    // outside the selection.
    strip.moveReverse(2.0);
    test::processPendingEvents();
    const QImage image = strip.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TrimTrack track = strip.track();
    const int top = 8;
    const int height = TrimStrip::kHeight - 2 * top;
    const double placeWidth = height * 320.0 / 180.0;
    int checked = 0;
    for (double left = track.left; left + placeWidth <= track.left + track.width; left += placeWidth) {
        const double middle = track.timeForX(left + placeWidth / 2);
        if (std::abs(middle - std::round(middle) - 0.5) < 0.05 || std::abs(middle - 2.0) < 0.2) continue;
        SCOPED_TRACE(middle);
        const QRect spot(static_cast<int>(left + placeWidth / 2) - 3, top + height / 2 - 3, 6, 6);
        const test::MeanColour shown = test::meanColour(image, spot);
        std::array<double, 3> expected = colourNear(middle);
        if (middle < 2.0) {
            for (double& c : expected) c *= 105.0 / 255.0;  // under the dimming
        }
        EXPECT_NEAR(shown.red, expected[0], 40);
        EXPECT_NEAR(shown.green, expected[1], 40);
        EXPECT_NEAR(shown.blue, expected[2], 40);
        ++checked;
    }
    EXPECT_GE(checked, 4);
}

TEST(TrimStrip, AWiderTrackAsksForMorePicturesAndKeepsItsOwn) {
    // A narrow track has places for two pictures: the key frames at or
    // before 1 s and 3 s. Widened, it asks for the others as well.
    QAction trim;
    QAction cancel;
    TrimStrip strip(&trim, &cancel, nullptr);
    auto player = Player::make(PlayerItem::make(test::movie(Movie::colourSteps)));
    strip.setPlayer(player);
    strip.show();
    ASSERT_EQ(test::waitForStatus(*player), PlayerStatus::readyToPlay);
    strip.resize(static_cast<int>(std::lround(strip.width() - strip.track().width + 140)),
                 TrimStrip::kHeight);
    ASSERT_NEAR(strip.track().width, 140, 1);
    strip.setPictureShown(true);
    ASSERT_TRUE(test::processEventsUntil([&] { return strip.thumbnails().complete(); }));
    EXPECT_EQ(strip.thumbnails().count(), 2u);

    strip.resize(strip.width() + 500, TrimStrip::kHeight);
    EXPECT_FALSE(strip.thumbnails().complete());
    EXPECT_EQ(strip.thumbnails().count(), 2u) << "the pictures in stay";
    ASSERT_TRUE(test::processEventsUntil([&] { return strip.thumbnails().complete(); }));
    EXPECT_EQ(strip.thumbnails().count(), 4u);
}

TEST(TrimStrip, PicturesWaitForTheFirstPictureAndGoWithTheMovie) {
    // A strip on show with a ready player asks for nothing until the
    // player's first picture is on show.
    QAction trim;
    QAction cancel;
    TrimStrip strip(&trim, &cancel, nullptr);
    strip.resize(640, TrimStrip::kHeight);
    auto first = Player::make(PlayerItem::make(test::movie(Movie::colourSteps)));
    strip.setPlayer(first);
    strip.show();
    ASSERT_EQ(test::waitForStatus(*first), PlayerStatus::readyToPlay);
    waitAWhile();
    EXPECT_FALSE(strip.thumbnails().requested());
    strip.setPictureShown(true);
    EXPECT_TRUE(strip.thumbnails().requested());

    // A new movie cancels them: none of the first movie's arrives.
    auto second = Player::make(PlayerItem::make(test::movie(Movie::rampTS)));
    strip.setPlayer(second);
    EXPECT_FALSE(strip.thumbnails().requested());
    waitAWhile();
    EXPECT_EQ(strip.thumbnails().count(), 0u);
    ASSERT_EQ(test::waitForStatus(*second), PlayerStatus::readyToPlay);
    strip.setPictureShown(true);
    ASSERT_TRUE(test::processEventsUntil([&] { return strip.thumbnails().complete(); }));
    const QImage image = strip.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TrimTrack track = strip.track();
    for (double seconds : {0.5, 4.5, 8.5}) {
        const test::MeanColour shown =
            test::meanColour(image, QRect(static_cast<int>(track.xForTime(seconds)) - 2, 24, 4, 8));
        EXPECT_NEAR(shown.red, shown.green, 12) << "the ramp's grey, at " << seconds;
        EXPECT_NEAR(shown.blue, shown.green, 12) << "the ramp's grey, at " << seconds;
    }

    // Through the view: a view not on show has painted no picture.
    PlayerView view(nullptr, PlayerView::Rendering::software);
    view.resize(640, 360);
    view.setPlayer(Player::make(PlayerItem::make(test::movie(Movie::colourSteps))));
    ASSERT_EQ(test::waitForStatus(*view.player()), PlayerStatus::readyToPlay);
    ASSERT_TRUE(view.beginTrimming([](TrimResult) {}));
    auto* viewStrip = view.findChild<TrimStrip*>(QStringLiteral("trimStrip"));
    waitAWhile();
    EXPECT_FALSE(viewStrip->thumbnails().requested());
    view.show();
    ASSERT_TRUE(test::processEventsUntil([&] { return viewStrip->thumbnails().complete(); }));
    EXPECT_EQ(viewStrip->thumbnails().count(), 4u);
}

TEST(TrimStrip, AScreenReaderReadsAndSetsTheMarksAndHearsTheLength) {
    auto trimming = test::beginTrimming(test::movie(Movie::rampTS));
    TrimStrip& strip = *trimming->strip;
    PlayerItem& item = *trimming->loaded.item;
    const test::AccessibilityRecorder heard;
    auto* length = strip.findChild<ValueLabel*>(QStringLiteral("selectedLength"));
    auto* start = strip.findChild<TrimMarker*>(QStringLiteral("trimStartHandle"));
    auto* end = strip.findChild<TrimMarker*>(QStringLiteral("trimEndHandle"));
    auto* head = strip.findChild<TrimMarker*>(QStringLiteral("playHead"));
    ASSERT_TRUE(length && start && end && head);

    // The selected length: its name, its value as value and as text, and
    // each change heard.
    strip.moveReverse(2.0);
    strip.moveForward(5.5);
    QAccessibleInterface* lengthAccessible = accessibleOf(length);
    EXPECT_EQ(lengthAccessible->text(QAccessible::Name), "Selected length");
    EXPECT_EQ(lengthAccessible->text(QAccessible::Value), "0:03.5");
    QAccessibleTextInterface* text = lengthAccessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), "0:03.5");
    EXPECT_TRUE(heard.heard(QAccessible::TextUpdated, length, "0:03.5"));
    EXPECT_TRUE(heard.heard(QAccessible::DescriptionChanged, length));

    // The marks: sliders whose value is their time within the movie.
    const double duration = item.duration().seconds();
    const std::pair<TrimMarker*, double> marks[] = {{start, 2.0}, {end, 5.5}};
    for (const auto& [mark, seconds] : marks) {
        SCOPED_TRACE(mark->objectName().toStdString());
        QAccessibleValueInterface* value = accessibleOf(mark)->valueInterface();
        ASSERT_NE(value, nullptr);
        EXPECT_NEAR(value->currentValue().toDouble(), seconds, 1e-6);
        EXPECT_EQ(value->minimumValue().toDouble(), 0.0);
        EXPECT_DOUBLE_EQ(value->maximumValue().toDouble(), duration);
        EXPECT_NEAR(value->minimumStepSize().toDouble(), 1.0 / 30, 1e-9);
    }
    ASSERT_NE(accessibleOf(head)->valueInterface(), nullptr);

    // A value set moves the mark as a drag would, and is heard.
    accessibleOf(start)->valueInterface()->setCurrentValue(3.0);
    EXPECT_NEAR(item.reversePlaybackEndTime()->seconds(), 3.0, 1e-6);
    EXPECT_EQ(accessibleOf(start)->text(QAccessible::Value), "0:03.0");
    EXPECT_TRUE(heard.heard(QAccessible::ValueChanged, start, "3"));
    accessibleOf(end)->valueInterface()->setCurrentValue(4.0);
    EXPECT_NEAR(item.forwardPlaybackEndTime()->seconds(), 4.0, 1e-6);
    EXPECT_EQ(lengthAccessible->text(QAccessible::Value), "0:01.0");
    // The play head stays inside the selection.
    accessibleOf(head)->valueInterface()->setCurrentValue(9.0);
    ASSERT_TRUE(test::processEventsUntil([&] {
        return std::abs(accessibleOf(head)->valueInterface()->currentValue().toDouble() - 4.0) < 0.05;
    }));
    EXPECT_TRUE(heard.heard(QAccessible::ValueChanged, head));
    // Each event raised for a control that has the interface it needs.
    EXPECT_EQ(heard.eventsWithoutTheirInterface(), std::vector<std::string>());
}

TEST(TrimStrip, TheLengthAndTheRangesFollowTheMovieWhenItsLengthComesLast) {
    // The engine opens the movie and reports its first position before the
    // movie's description, and with it the length, is read: the view, its
    // strip and its controls were set up before either.
    ShutQueue reader;
    const auto item = PlayerItem::make(test::movie(Movie::rampMP4), reader.queue());
    const auto player = Player::make(item);
    PlayerView view(nullptr, PlayerView::Rendering::software);
    view.resize(640, 360);
    view.setPlayer(player);
    view.show();
    int positions = 0;
    const Subscription counted = player->currentTime().observe([&](const MediaTime&) { ++positions; });
    ASSERT_TRUE(test::processEventsUntil([&] { return positions > 0; }));
    ASSERT_EQ(player->status().get(), PlayerStatus::unknown) << "the length is not known yet";
    reader.open();
    ASSERT_EQ(test::waitForStatus(*player), PlayerStatus::readyToPlay);
    ASSERT_TRUE(view.beginTrimming([](TrimResult) {}));
    test::processPendingEvents();

    // The selected length is the movie's, and every slider spans the movie.
    const double duration = item->duration().seconds();
    ASSERT_GT(duration, 9.9);
    EXPECT_TRUE(test::spansWholeMovie(view, duration));
}

}  // namespace
}  // namespace qf
