// One launch of the application as far as the desktop bus goes: it takes its
// place beside other instances on the session bus named by the environment,
// prints each system-log line it writes ("log: ...") and then its role
// ("primary", "forwarded" or "alone"), and exits with status 0. Running
// alone is said on standard error too.

#include <QCoreApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/core/system_log.h"
#include "platform/qt/bus/application_instance.h"

int main(int argc, char** argv) {
    {
        QCoreApplication application(argc, argv);
        const qf::ScopedSystemLogSink log([](std::string_view line) {
            std::printf("log: %.*s\n", static_cast<int>(line.size()), line.data());
        });
        const auto instance = qf::ApplicationInstance::start(qf::urisForArguments(
            std::vector<std::string>(argv + 1, argv + argc), std::filesystem::current_path()));
        switch (instance.role()) {
        case qf::ApplicationInstance::Role::primary: std::puts("primary"); break;
        case qf::ApplicationInstance::Role::forwarded: std::puts("forwarded"); break;
        case qf::ApplicationInstance::Role::alone: std::puts("alone"); break;
        }
        std::fflush(stdout);
    }
    qf::shutdownDispatch();
    return 0;
}
