// Shows a movie in an OpenGL player view under a real X server and saves a
// shot of the window: qf_player_opengl_probe <movie> <shot.png>.
// The player's OpenGL test runs it on a private Xvfb display; it prints
// "rendering openGL" when the OpenGL renderer drew the picture.
// Exit status: 0 shot taken, 1 usage or failure, 3 no OpenGL.

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/player/solid_overlay.h"
#include "support/qt/event_loop.h"

namespace {

// Keeps Mesa's OpenGL modules loaded until the process ends. The OpenGL
// dispatcher unloads them when the X connection closes, and the blocks
// their globals still point to would then read as leaks to the leak
// checker of sanitized builds (they are the driver's, not ours).
void keepOpenGLDriverLoaded() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libGLX_mesa"))) {
                dlopen(name,
                       RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);  // marks it resident; no handle to close
            }
            return 0;
        },
        nullptr);
}

// Whether an OpenGL driver (Mesa's modules, its compiler) is loaded.
bool openGLDriverLoaded() {
    bool loaded = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name && (std::strstr(name, "/dri/") || std::strstr(name, "libLLVM") ||
                         std::strstr(name, "libgallium"))) {
                *static_cast<bool*>(found) = true;
            }
            return 0;
        },
        &loaded);
    return loaded;
}

int probe(const char* movie, const char* shot) {
    {
        // What a view takes by itself on this display, and what finding out
        // loaded into this process.
        const qf::PlayerView chosen(nullptr);
        std::printf("automatic %s\n",
                    chosen.rendering() == qf::PlayerView::Rendering::openGL ? "openGL" : "software");
        std::printf("%s\n", openGLDriverLoaded() ? "OpenGL driver loaded" : "no OpenGL driver loaded");
    }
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
    qf::test::addSolidOverlay(&window, QRect(60, 20, 60, 40), Qt::green);
    auto player = qf::Player::make(qf::PlayerItem::make(movie));
    view->setPlayer(player);
    window.show();
    const bool drawn = qf::test::processEventsUntil(
        [&] {
            return player->status().get() != qf::PlayerStatus::unknown && view->presentedFrameCount() > 0;
        },
        std::chrono::seconds(60));
    if (!drawn || player->status().get() != qf::PlayerStatus::readyToPlay) {
        std::printf("no picture: status %d, %llu frames drawn\n", static_cast<int>(player->status().get()),
                    static_cast<unsigned long long>(view->presentedFrameCount()));
        return 1;
    }
    qf::test::processPendingEvents();
    keepOpenGLDriverLoaded();
    if (!window.grab().save(QString::fromLocal8Bit(shot))) return 1;
    std::printf("rendering %s\n",
                view->rendering() == qf::PlayerView::Rendering::openGL ? "openGL" : "software");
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
