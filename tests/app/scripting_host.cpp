// The application as the video editor meets it on the session bus (the one
// the environment names): the running application's start-up environment and
// AppDelegate, with recording windows in place of the main windows and movies
// known by their extension (".mov", ".mp4"). It runs until it is ended, and
// prints on standard output, one line each:
//   "log: <line>"                                  each system-log line
//   "temporary <folder>"                           its own temporary folder,
//                                                  where its assets lie
//   "ready <process id>"                           once launched
//   "window <n> opens <path> as temporary|ordinary" each movie a window opens

#include <QCoreApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "app/app_delegate.h"
#include "app/launch_environment.h"
#include "app/services.h"
#include "platform/core/dispatch.h"
#include "platform/core/locations.h"
#include "platform/core/system_log.h"
#include "platform/qt/bus/application_instance.h"
#include "platform/qt/main_queue_bridge.h"
#include "recording_windows.h"

namespace {

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    {
        QCoreApplication application(argc, argv);
        const qf::MainQueueBridge bridge;
        const qf::ScopedSystemLogSink log(
            [](std::string_view line) { printLine("log: " + std::string(line)); });
        const auto instance = qf::ApplicationInstance::start({});
        if (instance.role() != qf::ApplicationInstance::Role::primary) {
            printLine("not the running instance");
            status = 1;
        }
        qf::test::RecordingWindows windows;
        windows.onOpened = [](std::size_t window, const std::string& path, bool temporary) {
            printLine("window " + std::to_string(window) + " opens " + path + " as " +
                      (temporary ? "temporary" : "ordinary"));
        };
        auto environment = qf::applicationEnvironment(
            instance, windows,
            []() -> std::optional<std::filesystem::path> {
                const auto support = qf::userApplicationSupportDirectory();
                if (!support) return std::nullopt;
                std::filesystem::create_directories(*support / "com.brindlewick.quillframe");
                return *support / "com.brindlewick.quillframe";
            },
            [](const std::filesystem::path& path) {
                return path.extension() == ".mov" || path.extension() == ".mp4";
            });
        qf::AppDelegate delegate(std::move(environment));
        if (status == 0) {
            delegate.applicationWillFinishLaunching();
            delegate.applicationDidFinishLaunching();
            printLine("temporary " + qf::Services::tempDirURL().value_or("").string());
            printLine("ready " + std::to_string(::getpid()));
            status = QCoreApplication::exec();
        }
    }
    qf::shutdownDispatch();
    return status;
}
