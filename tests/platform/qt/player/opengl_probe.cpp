// Shows a movie in an OpenGL player view under a real X server and saves a
// shot of the window: qf_player_opengl_probe <movie> <shot.png>.
// The player's OpenGL test runs it on a private Xvfb display; it prints
// "rendering openGL" when the OpenGL renderer drew the picture.
// Exit status: 0 shot taken, 1 usage or failure, 3 no OpenGL.

#include <QApplication>
#include <QLabel>

#include <clocale>
#include <cstdio>

#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "support/qt/event_loop.h"

namespace {

int probe(const char* movie, const char* shot) {
    if (!qf::PlayerView::openGLAvailable()) {
        std::puts("no OpenGL");
        return 3;
    }
    // A portrait movie (180 × 320 upright) in a taller window: bars of 40
    // above and below; a green square over the picture's top edge.
    QWidget window;
    window.resize(180, 400);
    auto* view = new qf::PlayerView(&window, qf::PlayerView::Rendering::openGL);  // the window owns it
    view->setGeometry(window.rect());
    view->setControlsStyle(qf::ControlsStyle::none);
    auto* overlay = new QLabel(&window);  // the window owns it
    overlay->setAutoFillBackground(true);
    QPalette green = overlay->palette();
    green.setColor(QPalette::Window, Qt::green);
    overlay->setPalette(green);
    overlay->setGeometry(60, 20, 60, 40);
    overlay->raise();
    auto player = qf::Player::make(qf::PlayerItem::make(movie));
    view->setPlayer(player);
    window.show();
    const bool drawn = qf::test::processEventsUntil(
        [&] { return player->status().get() != qf::PlayerStatus::unknown && view->presentedFrameCount() > 0; },
        std::chrono::seconds(60));
    if (!drawn || player->status().get() != qf::PlayerStatus::readyToPlay) {
        std::printf("no picture: status %d, %llu frames drawn\n", static_cast<int>(player->status().get()),
                    static_cast<unsigned long long>(view->presentedFrameCount()));
        return 1;
    }
    qf::test::processPendingEvents();
    if (!window.grab().save(QString::fromLocal8Bit(shot))) return 1;
    std::printf("rendering %s\n", view->rendering() == qf::PlayerView::Rendering::openGL ? "openGL" : "software");
    std::fflush(stdout);
    view->setPlayer(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: qf_player_opengl_probe <movie> <shot.png>\n", stderr);
        return 1;
    }
    int status = 0;
    {
        QApplication application(argc, argv);
        std::setlocale(LC_NUMERIC, "C");
        qf::MainQueueBridge bridge;
        status = probe(argv[1], argv[2]);
    }
    qf::shutdownDispatch();
    return status;
}
