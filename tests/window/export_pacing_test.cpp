// One export of a window at a time, and none in the user's way: a selection
// that keeps moving is exported once it rests and once the export before has
// let go of its decoders and encoder; a send does not wait for the rest; and
// while the user steps through the movie the export is held back.
//
// The window's exports are watched through its hook: each notes, as it
// starts, whether another one still holds its media, and each waits at a
// gate before it finishes, so that an export the window replaced keeps its
// decoders and encoder for as long as the test wants.

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTest>

#include <condition_variable>
#include <mutex>

#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/player/trim_marker.h"
#include "support/qt/event_loop.h"
#include "video/asset_export_session.h"
#include "window/main_view_controller.h"
#include "window/send_test_support.h"

namespace qf {
namespace {

using test::Movie;
using test::SendService;

// The exports of one window, as its hook makes them.
class WatchedExports {
public:
    // Lets the exports waiting before their finish go on, and every later one.
    void openGate() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    int waitingAtGate() const {
        std::lock_guard lock(mutex_);
        return waiting_;
    }
    int started() const {
        std::lock_guard lock(mutex_);
        return started_;
    }
    // Exports that started while another one still held its media.
    int startedBesideAnother() const {
        std::lock_guard lock(mutex_);
        return besideAnother_;
    }
    bool anyHoldsMedia() const {
        std::lock_guard lock(mutex_);
        return std::any_of(made_.begin(), made_.end(), [](const auto& weak) {
            const auto session = weak.lock();
            return session && session->holdsMedia();
        });
    }

    void made(const std::shared_ptr<AssetExportSession>& session) {
        std::lock_guard lock(mutex_);
        made_.push_back(session);
    }
    // The thread that sets session up, while it holds its reader and writer.
    void starting(const AssetExportSession* session) {
        std::lock_guard lock(mutex_);
        ++started_;
        for (const auto& weak : made_) {
            const auto other = weak.lock();
            if (other && other.get() != session && other->holdsMedia()) ++besideAnother_;
        }
    }
    // The export's queue.
    void passGate() {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
        --waiting_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::weak_ptr<AssetExportSession>> made_;
    bool open_ = false;
    int waiting_ = 0;
    int started_ = 0;
    int besideAnother_ = 0;
};

class WatchedExport final : public AssetExportSession {
public:
    WatchedExport(std::shared_ptr<media::Asset> asset, std::shared_ptr<WatchedExports> exports)
        : AssetExportSession(std::move(asset)), exports_(std::move(exports)) {}

protected:
    media::VideoComposition buildDefaultVideoComposition() override {
        exports_->starting(this);
        return AssetExportSession::buildDefaultVideoComposition();
    }
    void finish() override {
        exports_->passGate();
        AssetExportSession::finish();
    }

private:
    std::shared_ptr<WatchedExports> exports_;
};

class ExportPacingTest : public test::SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        test::storeAccounts({"alice"}, "alice");
    }
    void TearDown() override {
        // The exports end before the windows' check that none outlived them.
        exports->openGate();
        EXPECT_TRUE(test::processEventsUntil([this] { return !exports->anyHoldsMedia(); }));
        SendTest::TearDown();
    }

    // A window whose exports are watched, with movie open and rated; its
    // first export has run to its finish, where it waits at the gate.
    std::shared_ptr<MainViewController> windowWithWatchedExports(Movie movie) {
        auto content = newWindow();
        content->makeExportSession = [exports = exports](std::shared_ptr<media::Asset> asset) {
            auto session = std::make_shared<WatchedExport>(std::move(asset), exports);
            exports->made(session);
            return session;
        };
        openAndRate(*content, test::movie(movie));
        content->outlets.messageField->setPlainText(QStringLiteral("Trimmed by keyboard"));
        EXPECT_TRUE(test::processEventsUntil([this] { return exports->waitingAtGate() == 1; }));
        return content;
    }

    static TrimMarker* marker(MainViewController& content, const char* name) {
        return content.outlets.avPlayerView->findChild<TrimMarker*>(QString::fromLatin1(name));
    }

    void pass(Duration time) {
        this->time.clock->advance(time);
        test::processPendingEvents();
    }

    const std::shared_ptr<WatchedExports> exports = std::make_shared<WatchedExports>();
};

TEST_F(ExportPacingTest, ASelectionThatKeepsMovingIsExportedOnceItRestsAndTheExportBeforeHasLetGo) {
    const auto content = windowWithWatchedExports(Movie::hd30);
    const std::shared_ptr<AssetExportSession> first = content->exportSession().session;
    TrimMarker* start = marker(*content, "trimStartHandle");
    ASSERT_TRUE(start);

    // Five presses of Right on the start handle, half a rest apart: each
    // moves the selection, and its export waits.
    for (int press = 1; press <= 5; ++press) {
        QTest::keyClick(start, Qt::Key_Right);
        pass(MainViewController::stepsRestInterval / 2);
        ASSERT_NE(content->exportSession().session, first);
        EXPECT_FALSE(content->exportSession().started) << "started " << press << " presses in, still moving";
    }
    // Rested, it still waits for the export it replaces, which holds its
    // decoders and encoder.
    pass(MainViewController::stepsRestInterval);
    EXPECT_TRUE(first->holdsMedia());
    EXPECT_FALSE(content->exportSession().started);
    EXPECT_EQ(exports->started(), 1);
    EXPECT_EQ(exports->startedBesideAnother(), 0);

    exports->openGate();
    ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
    EXPECT_FALSE(first->holdsMedia());
    EXPECT_EQ(exports->started(), 2);
    EXPECT_EQ(exports->startedBesideAnother(), 0) << "two exports of the window ran at once";
    // It holds the selection as the last press left it: from frame 5 to the end.
    const auto exported = test::probe(*content->exportSession().outputURL);
    EXPECT_NEAR(test::number(exported["format"]["duration"]), 2.0 - 5.0 / 30, 0.05);

    // With no export holding anything, the next moves wait for their rest
    // alone, on the dispatch clock: a move restarts it.
    ASSERT_TRUE(test::processEventsUntil([&] { return !exports->anyHoldsMedia(); }));
    QTest::keyClick(start, Qt::Key_Left);
    pass(MainViewController::stepsRestInterval / 2);
    QTest::keyClick(start, Qt::Key_Left);
    pass(MainViewController::stepsRestInterval - std::chrono::milliseconds(1));
    EXPECT_FALSE(content->exportSession().started);
    pass(std::chrono::milliseconds(1));
    EXPECT_TRUE(test::processEventsUntil([&] { return content->exportSession().started; }));
    ASSERT_TRUE(test::processEventsUntil([&] { return *content->videoPrepared; }));
    EXPECT_EQ(exports->started(), 3);
    EXPECT_EQ(exports->startedBesideAnother(), 0);
    EXPECT_NEAR(test::number(test::probe(*content->exportSession().outputURL)["format"]["duration"]),
                2.0 - 3.0 / 30, 0.05);
}

TEST_F(ExportPacingTest, ASendPressedWhileTheSelectionMovesWaitsOnlyForTheExportBeforeToLetGo) {
    SendService service;
    const auto content = windowWithWatchedExports(Movie::hd30);
    const std::shared_ptr<AssetExportSession> first = content->exportSession().session;
    TrimMarker* start = marker(*content, "trimStartHandle");
    ASSERT_TRUE(start);
    for (int press = 0; press < 3; ++press) QTest::keyClick(start, Qt::Key_Right);

    // Pressed before the selection has rested: the send waits for the export
    // the selection needs, which waits for the one before to let go.
    press(*content);
    ASSERT_TRUE(content->waitingToSend);
    test::processPendingEvents();
    EXPECT_FALSE(content->exportSession().started);
    EXPECT_EQ(exports->started(), 1);

    // Once it has, the export starts without waiting for the rest (the clock
    // stands still) and carries the send.
    exports->openGate();
    ASSERT_TRUE(runSend(*content));
    EXPECT_TRUE(*content->sent);
    EXPECT_EQ(exports->started(), 2);
    EXPECT_EQ(exports->startedBesideAnother(), 0);
    EXPECT_EQ(service.logonChecks(), 1u);
    EXPECT_NEAR(test::number(service.uploadedMovie()["format"]["duration"]), 2.0 - 3.0 / 30, 0.05);
}

TEST_F(ExportPacingTest, WhileTheUserStepsTheExportIsHeldBackUntilTheStepsRestOrASendWaits) {
    SendService service;
    const auto content = windowWithWatchedExports(Movie::hd30);
    const std::shared_ptr<AssetExportSession> running = content->exportSession().session;
    TrimMarker* playHead = marker(*content, "playHead");
    ASSERT_TRUE(playHead);
    ASSERT_FALSE(running->heldBack());

    // Steps of the play head leave the selection, and its export, as they are.
    const Duration justBefore = MainViewController::stepsRestInterval - std::chrono::milliseconds(1);
    QTest::keyClick(playHead, Qt::Key_Right);
    EXPECT_TRUE(running->heldBack());
    pass(justBefore);
    EXPECT_TRUE(running->heldBack());
    QTest::keyClick(playHead, Qt::Key_Right);
    pass(justBefore);
    EXPECT_TRUE(running->heldBack()) << "the second step's rest has not passed";
    pass(std::chrono::milliseconds(1));
    EXPECT_FALSE(running->heldBack());
    EXPECT_EQ(content->exportSession().session, running);

    // A send pressed while the user steps lets the export go on at once.
    QTest::keyClick(playHead, Qt::Key_Left);
    EXPECT_TRUE(running->heldBack());
    press(*content);
    ASSERT_TRUE(content->waitingToSend);
    EXPECT_FALSE(running->heldBack());
    exports->openGate();
    ASSERT_TRUE(runSend(*content));
    EXPECT_TRUE(*content->sent);
    EXPECT_EQ(exports->started(), 1);
}

}  // namespace
}  // namespace qf
