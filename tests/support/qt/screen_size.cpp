#include "support/qt/screen_size.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <qpa/qplatformnativeinterface.h>

#include <cstring>

#include "support/qt/event_loop.h"

namespace qf::test {
namespace {

// The offscreen platform reads and replaces its configuration (its screens
// among it) through two functions it hands out by name as native resources of
// the integration; each takes the platform's native interface as its last
// argument.
using ReadConfiguration = QJsonObject (*)(QPlatformNativeInterface*);
using WriteConfiguration = void (*)(const QJsonObject&, QPlatformNativeInterface*);

template <typename Function>
Function offscreenFunction(const char* name) {
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) return nullptr;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    void* resource = native != nullptr ? native->nativeResourceForIntegration(name) : nullptr;
    Function function = nullptr;
    static_assert(sizeof function == sizeof resource);
    std::memcpy(&function, &resource, sizeof function);
    return function;
}

void configure(const QJsonObject& configuration) {
    if (const auto write = offscreenFunction<WriteConfiguration>("setConfiguration")) {
        write(configuration, QGuiApplication::platformNativeInterface());
        // The screens change as the platform's events are delivered.
        processPendingEvents();
    }
}

}  // namespace

ScopedScreenSize::ScopedScreenSize(QSize size) {
    const auto read = offscreenFunction<ReadConfiguration>("configuration");
    if (!read || !offscreenFunction<WriteConfiguration>("setConfiguration")) return;
    previous_ = read(QGuiApplication::platformNativeInterface());
    QJsonObject resized = previous_;
    QJsonArray screens;
    for (const auto& screen : previous_.value(QLatin1String("screens")).toArray()) {
        QJsonObject sized = screen.toObject();
        sized.insert(QLatin1String("width"), size.width());
        sized.insert(QLatin1String("height"), size.height());
        screens.append(sized);
    }
    resized.insert(QLatin1String("screens"), screens);
    configure(resized);
}

ScopedScreenSize::~ScopedScreenSize() {
    if (resized()) configure(previous_);
}

}  // namespace qf::test
