/*
 * Opens either the shared session connection or a private, uniquely named connection to a given
 * address, and closes private ones when the SessionBus is destroyed.
 */
#include "platform/qt/bus/session_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

#include <atomic>

namespace qf {

std::unique_ptr<SessionBus> SessionBus::connect(const QString& address) {
    if (address.isEmpty()) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return nullptr;
        return std::make_unique<SessionBus>(Key(), bus, QString());
    }
    // Each private connection needs its own name in QtDBus's registry; the counter gives
    // quillframe-bus-1, quillframe-bus-2, and so on.
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("quillframe-bus-%1").arg(++counter);
    QDBusConnection bus = QDBusConnection::connectToBus(address, name);
    if (!bus.isConnected()) {
        // A failed connection still holds its name, so the name is released before returning null.
        QDBusConnection::disconnectFromBus(name);
        return nullptr;
    }
    return std::make_unique<SessionBus>(Key(), bus, name);
}

SessionBus::SessionBus(Key, QDBusConnection connection, QString privateName)
    : connection_(std::move(connection)), privateName_(std::move(privateName)) {}

SessionBus::~SessionBus() {
    if (!privateName_.isEmpty()) QDBusConnection::disconnectFromBus(privateName_);
}

std::optional<bool> SessionBus::nameOwned(const QString& name) const {
    const QDBusConnectionInterface* bus = connection_.interface();
    // Both a missing bus interface and a failed call give nullopt.
    if (bus == nullptr) return std::nullopt;
    const QDBusReply<bool> reply = bus->isServiceRegistered(name);
    if (!reply.isValid()) return std::nullopt;
    return reply.value();
}

}  // namespace qf
