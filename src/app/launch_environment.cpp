/*
 * Fills the delegate's Environment from process-wide objects and from this instance. The caller's
 * window list is stored by pointer, so it must outlive the delegate. The two lookups the caller
 * supplies are moved in.
 */
#include "app/launch_environment.h"

#include <QCoreApplication>

#include "app/scripting/qf_application.h"
#include "app/updates/updater.h"
#include "platform/core/event_manager.h"
#include "platform/core/locations.h"

namespace qf {

AppDelegate::Environment applicationEnvironment(
    const ApplicationInstance& instance, ShellWindows& windows, AppDelegate::PathLookup applicationSupport,
    std::function<bool(const std::filesystem::path& path)> isAcceptableFileType) {
    AppDelegate::Environment environment;
    environment.defaults = UserDefaults::standard();
    environment.windows = &windows;
    // The container is looked up on each call, not once at start-up.
    environment.container = [] { return applicationGroupContainer(); };
    environment.applicationSupport = std::move(applicationSupport);
    environment.isAcceptableFileType = std::move(isAcceptableFileType);
    // Without a bus, isRunning stays an empty function.
    if (SessionBus* bus = instance.bus()) {
        // The bus pointer is captured, so the instance that owns the bus must outlive this
        // function.
        environment.isRunning = [bus](const std::string& name) {
            return bus->nameHasOwner(QString::fromStdString(name));
        };
    }
    environment.applicationService = instance.service();
    environment.application = &QFApplication::shared();
    environment.eventManager = &EventManager::shared();
    environment.shareDestinationFolder = ShareDestination::defaultFolder();
    environment.applicationPath = QCoreApplication::applicationFilePath().toStdString();
    environment.shortVersion = Updater::applicationVersion();
    return environment;
}

}  // namespace qf
