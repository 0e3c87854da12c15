#pragma once

// How a launch takes its place on the desktop: one instance of the
// application runs per session. The first owns the application's name on the
// session bus; a later launch hands its files and URLs to that instance and
// ends. Without a session bus every launch runs alone.

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

#include "platform/qt/bus/application_service.h"
#include "platform/qt/bus/session_bus.h"

namespace qf {

class ApplicationInstance {
public:
    enum class Role {
        primary,    // owns the name; serves the application object
        forwarded,  // the running instance took uris; this process should exit with status 0
        alone,      // runs by itself (no bus, or the bus would not let it serve)
    };

    // How long a launch waits in all for the running instance to take its
    // files and URLs; one that hangs (stopped, say) leaves the launch alone.
    static constexpr std::chrono::milliseconds forwardTimeout{3000};

    // Connects to the session bus (the desktop's, or the one at busAddress),
    // claims the application's name and, when another process owns it, hands
    // that process uris (see forwardToRunningInstance), waiting timeout in
    // all (on the dispatch clock) for the answer. The files are sent to an
    // owner once: one that does not answer in time may still take them when
    // it goes on (a stopped one), so the launch then runs alone. Only when
    // the call failed and the name has no owner any more (the owner quit)
    // does the launch try once more to own the name itself, and hand the
    // files to whoever owns it by then. Every way of ending up alone writes
    // one line to the system log and the same line on standard error. Main
    // thread.
    static ApplicationInstance start(const QStringList& uris, const QString& busAddress = {},
                                     std::chrono::milliseconds timeout = forwardTimeout);

    Role role() const { return role_; }
    // The bus connection, while there is one (primary, and alone with a bus).
    SessionBus* bus() const { return bus_.get(); }
    // The served application object (primary only).
    ApplicationService* service() const { return service_.get(); }

private:
    Role role_ = Role::alone;
    std::unique_ptr<SessionBus> bus_;  // outlives service_
    std::unique_ptr<ApplicationService> service_;
};

}  // namespace qf
