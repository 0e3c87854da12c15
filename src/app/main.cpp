// Quillframe: the application's start. It opens one main window, or the
// movies named on the command line, each in a window of its own.

#include <QApplication>
#include <QFile>
#include <QStringList>

#include <clocale>
#include <filesystem>
#include <memory>
#include <system_error>

#include "accounts/twitter.h"
#include "platform/core/dispatch.h"
#include "platform/qt/main_queue_bridge.h"
#include "window/image_loader.h"
#include "window/main_view_controller.h"
#include "window/window_controller.h"

int main(int argc, char** argv) {
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quillframe"));
        QApplication::setApplicationVersion(QStringLiteral(QF_VERSION));
        QApplication::setDesktopFileName(QStringLiteral("com.brindlewick.quillframe"));
        // The window list ends the application after its last main window.
        QApplication::setQuitOnLastWindowClosed(false);
        // Qt takes the user's locale; numbers in libraries (the player's
        // among them) stay in the C form.
        std::setlocale(LC_NUMERIC, "C");

        qf::MainQueueBridge bridge;
        qf::Twitter::setImageLoader(std::make_shared<qf::ImageLoader>());

        const QStringList arguments = QApplication::arguments().mid(1);
        for (const QString& argument : arguments) {
            std::error_code error;
            const auto path = std::filesystem::absolute(QFile::encodeName(argument).toStdString(), error);
            if (!error) qf::WindowController::getAvailableController()->openFile(path, false);
        }
        if (qf::WindowController::controllers().empty()) qf::WindowController::createMainViewController();

        status = QApplication::exec();

        // Windows still open close as the user would close them (their
        // temporary files go with them), then go.
        const qf::WindowController::List open = qf::WindowController::controllers();
        for (const auto& controller : open) controller->window()->closeWithoutAsking();
        qf::WindowController::setControllers({});
        qf::RunLoop::drain();
        qf::Twitter::setImageLoader(nullptr);
    }
    qf::shutdownDispatch();
    return status;
}
