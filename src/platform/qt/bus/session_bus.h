#pragma once

// A connection to the session bus: the desktop's own, or (for tests and tools)
// the bus at a given address. Create and use it on the main thread.

#include <QDBusConnection>
#include <QString>

#include <memory>
#include <optional>

namespace qf {

class SessionBus {
    struct Key {
        explicit Key() = default;
    };

public:
    // Connects to the bus at address, or to the desktop's session bus when
    // address is empty. Null when no bus can be reached.
    static std::unique_ptr<SessionBus> connect(const QString& address = {});

    // Only connect() makes one.
    SessionBus(Key, QDBusConnection connection, QString privateName);
    // A connection of its own (made for an address) is closed here.
    ~SessionBus();
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;

    QDBusConnection& connection() { return connection_; }
    const QDBusConnection& connection() const { return connection_; }

    // NameHasOwner: whether some program owns name on this bus now; nullopt
    // when the bus cannot answer.
    std::optional<bool> nameOwned(const QString& name) const;
    // The same, false when the bus cannot answer.
    bool nameHasOwner(const QString& name) const { return nameOwned(name).value_or(false); }

private:
    QDBusConnection connection_;
    QString privateName_;  // empty for the desktop's shared connection
};

}  // namespace qf
