/*
 * Runs in the child process of the player benchmark. withApplication wraps the work in a
 * QApplication and main-queue bridge, then shuts dispatch down after both are gone. open() shows
 * the movie in a 1280 × 720 view and waits for a presented frame. After that, openAndIdle prints a
 * marker and idles, while playFor plays for a span and prints frame figures as differences from
 * before playback.
 */
#include "player/player_probe.h"

#include <QApplication>
#include <QElapsedTimer>

#include <clocale>
#include <cstdio>
#include <memory>

#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "support/qt/event_loop.h"

namespace qf::bench {
namespace {

struct Session {
    std::unique_ptr<PlayerView> view;
    std::shared_ptr<Player> player;
};

// With the application running: a shown view with the movie, its first
// picture drawn.
bool open(Session& session, const std::string& rendering, const std::string& movie) {
    session.view = std::make_unique<PlayerView>(
        nullptr, rendering == "openGL" ? PlayerView::Rendering::openGL : PlayerView::Rendering::software);
    session.view->setControlsStyle(ControlsStyle::none);
    session.view->resize(1280, 720);
    session.player = Player::make(PlayerItem::make(movie));
    session.view->setPlayer(session.player);
    session.view->show();
    // Failure also ends the wait, so a broken movie does not hold the full 60 s.
    const bool drawn = test::processEventsUntil(
        [&] {
            return session.player->status().get() == PlayerStatus::failed ||
                   session.view->presentedFrameCount() > 0;
        },
        std::chrono::seconds(60));
    if (!drawn || session.player->status().get() == PlayerStatus::failed) {
        std::fprintf(stderr, "the movie did not open\n");
        return false;
    }
    // A view whose rendering differs from the requested one fails the run, so no figures appear
    // under the wrong name.
    if ((rendering == "openGL") != (session.view->rendering() == PlayerView::Rendering::openGL)) {
        std::fprintf(stderr, "%s rendering is not available\n", rendering.c_str());
        return false;
    }
    return true;
}

template <class Work>
int withApplication(Work work) {
    int argc = 1;
    char name[] = "qf_player_bench";
    char* argv[] = {name, nullptr};
    int status = 0;
    {
        QApplication application(argc, argv);
        // Qt sets the locale from the environment on Unix, and C keeps printf's decimal points.
        std::setlocale(LC_NUMERIC, "C");
        MainQueueBridge bridge;
        status = work();
    }
    // The block has ended the bridge and then the application before dispatch stops.
    shutdownDispatch();
    return status;
}

}  // namespace

int openAndIdle(const std::string& rendering, const std::string& movie) {
    return withApplication([&] {
        Session session;
        if (!open(session, rendering, movie)) return 1;
        std::printf("first-frame\n");
        // The parent reads a pipe, so without the flush the line could sit in the buffer.
        std::fflush(stdout);
        return QApplication::exec();
    });
}

int playFor(const std::string& rendering, const std::string& movie, double seconds) {
    return withApplication([&] {
        Session session;
        if (!open(session, rendering, movie)) return 1;
        // Counts taken after opening, so the printed figures cover only the playback span.
        const std::uint64_t presentedBefore = session.view->presentedFrameCount();
        const Player::Statistics before = session.player->statistics();
        QElapsedTimer clock;
        session.player->play();
        clock.start();
        const auto span = static_cast<qint64>(seconds * 1000);
        test::processEventsUntil([&] { return clock.elapsed() >= span; },
                                 std::chrono::milliseconds(span + 5000));
        // fps uses the measured time: 300 frames over 10.02 s gives 29.9.
        const double elapsed = static_cast<double>(clock.elapsed()) / 1000;
        const std::uint64_t presented = session.view->presentedFrameCount() - presentedBefore;
        const Player::Statistics after = session.player->statistics();
        session.player->pause();
        std::printf(
            "playback seconds=%.2f presented=%llu fps=%.1f dropped=%lld decoderDropped=%lld late=%lld\n",
            elapsed, static_cast<unsigned long long>(presented), static_cast<double>(presented) / elapsed,
            static_cast<long long>(after.droppedFrames - before.droppedFrames),
            static_cast<long long>(after.decoderDroppedFrames - before.decoderDroppedFrames),
            static_cast<long long>(after.delayedFrames - before.delayedFrames));
        std::fflush(stdout);
        // Detaches the player from the view before the session is destroyed.
        session.view->setPlayer(nullptr);
        return 0;
    });
}

}  // namespace qf::bench
