#include "app/application_launch.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <system_error>

#include "accounts/twitter.h"
#include "app/app_delegate.h"
#include "app/launch_environment.h"
#include "app/services.h"
#include "app/temporary_cleanup.h"
#include "platform/core/dispatch.h"
#include "platform/core/locations.h"
#include "platform/qt/main_queue_bridge.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/termination_signals.h"
#include "window/artwork.h"
#include "window/image_loader.h"
#include "window/main_window.h"
#include "window/preferences_opener.h"
#include "window/window_controller.h"

namespace qf {
namespace {

// Enough turns of the main queue for work that queues more work (a closed
// window is destroyed a turn after it closed), without waiting on anything
// that keeps queueing.
constexpr int shutdownTurns = 8;

}  // namespace

ApplicationLaunch::ApplicationLaunch(const std::vector<std::string>& arguments,
                                     const std::filesystem::path& workingDirectory, const QString& busAddress)
    : uris_(urisForArguments(arguments, workingDirectory)),
      instance_(ApplicationInstance::start(uris_, busAddress)) {}

void ApplicationLaunch::finishLaunching() {
    if (delegate_ || forwarded()) return;
    // Before this launch uses the temporary folder: what ended runs left there
    // goes, and so do the folders they made beside the fallback's name.
    const auto now = std::chrono::system_clock::now();
    if (const auto folder = applicationTemporaryDirectory()) cleanTemporaryFolder(*folder, now);
    if (const auto fallback = fallbackTemporaryDirectoryName()) cleanFoldersBesideFallback(*fallback, now);
    auto environment = applicationEnvironment(
        instance_, windows_, [] { return Services::appSupportUrl(); },
        [](const std::filesystem::path& path) { return Services::isAcceptibleFileType(path); });
    environment.avatarIcon = iconOf;
    delegate_ = std::make_unique<AppDelegate>(std::move(environment));

    Twitter::setImageLoader(std::make_shared<ImageLoader>());
    setPreferencesOpener(
        [delegate = delegate_.get()](const std::string& pane) { delegate->openPreferences(pane); });
    windows_.setNewWindowHandler([commands = delegate_->applicationCommands()](MainWindow& window) {
        addApplicationCommands(window, commands, CommandPlacement::shortcutsAndContextMenu);
    });

    delegate_->applicationWillFinishLaunching();
    deliverURIs(uris_, delegate_->eventHandlers());
    delegate_->applicationDidFinishLaunching();
}

ApplicationLaunch::~ApplicationLaunch() {
    if (delegate_) {
        const WindowController::List open = WindowController::controllers();
        for (const auto& controller : open) controller->window()->closeWithoutAsking();
        WindowController::setControllers({});
        windows_.setNewWindowHandler(nullptr);
        setPreferencesOpener(nullptr);
        delegate_.reset();
        for (int turn = 0; turn < shutdownTurns && RunLoop::drain() > 0; ++turn) {
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Twitter::setImageLoader(nullptr);
    }
}

int runQuillframe(int& argc, char** argv) {
    int status = 0;
    {
        QApplication application(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quillframe"));
        QApplication::setApplicationVersion(QStringLiteral(QUILLFRAME_VERSION));
        QApplication::setDesktopFileName(QStringLiteral("com.brindlewick.quillframe"));
        // The window list ends the application after its last main window.
        QApplication::setQuitOnLastWindowClosed(false);
        // Qt takes the user's locale; numbers in libraries (the player's
        // among them) stay in the C form.
        std::setlocale(LC_NUMERIC, "C");
        const MainQueueBridge bridge;

        // The arguments as the kernel handed them over (QApplication has taken
        // its own options out): a file's name is bytes, UTF-8 or not.
        const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
        std::error_code noFolder;
        ApplicationLaunch launch(arguments, std::filesystem::current_path(noFolder));
        if (!launch.forwarded()) {
            // The first movie's player view needs to know what OpenGL the
            // desktop offers; a helper program finds out meanwhile.
            PlayerView::findOpenGLSupport();
            // Ended from outside (the session, a terminal), the application
            // ends as on Quit: the windows close without asking.
            const TerminationSignals endingSignals([](int) { QCoreApplication::exit(0); });
            launch.finishLaunching();
            status = QApplication::exec();
        }
    }
    shutdownDispatch();
    return status;
}

}  // namespace qf
