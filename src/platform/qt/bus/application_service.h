#pragma once

// The application's place on the session bus. The first instance owns the
// well-known name and exports the application object at the path the desktop
// derives from that name; the object carries org.freedesktop.Application
// (Activate, Open, ActivateAction), the interface desktops and launchers use
// to hand a running application files and URLs.
//
// More interfaces can join the same object over the same connection: parent a
// QDBusAbstractAdaptor to applicationObject() (before or after claim()).
//
// Each call received is answered at once; its event then reaches the handlers
// on the main queue, so a handler that shows a dialog never keeps the caller
// waiting. Events that arrive before handlers are set wait for them.
// Everything here runs on the main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

#include "platform/qt/bus/application_events.h"
#include "platform/qt/bus/bus_names.h"

namespace qf {

class ApplicationService {
public:
    enum class Claim {
        owned,           // this process now owns the name and serves the object
        ownedElsewhere,  // another process owns it; forward to it instead
        failed,          // the bus refused (reported in claimError())
    };

    explicit ApplicationService(QDBusConnection connection,
                                QString busName = QString::fromLatin1(applicationBusName));
    // Withdraws the object and gives the name up.
    ~ApplicationService();
    ApplicationService(const ApplicationService&) = delete;
    ApplicationService& operator=(const ApplicationService&) = delete;

    // Exports the application object, then asks for the name without
    // queueing for it and without letting anyone take it later.
    Claim claim();
    bool ownsName() const { return owned_; }
    const QString& claimError() const { return claimError_; }

    void setHandlers(ApplicationEventHandlers handlers);

    // The exported object; adaptors of further interfaces are parented to it.
    QObject* applicationObject() const { return object_.get(); }
    const QDBusConnection& connection() const { return connection_; }
    const QString& busName() const { return busName_; }
    const QString& objectPath() const { return objectPath_; }

    // From the adaptor: queues the event for the handlers.
    void received(QStringList uris, bool activate);

private:
    struct Events;

    QDBusConnection connection_;
    QString busName_;
    QString objectPath_;
    std::unique_ptr<QObject> object_;
    std::shared_ptr<Events> events_;  // shared with queued deliveries
    bool registered_ = false;
    bool owned_ = false;
    QString claimError_;
};

// The second instance's side: asks the process that owns busName to open uris
// (Open), or to come forward when uris is empty (Activate), and waits for the
// answer timeoutMilliseconds at least and about a tenth more at the most.
// nullopt when the call succeeded, otherwise the bus's error message.
std::optional<QString> forwardToRunningInstance(
    const QDBusConnection& connection, const QStringList& uris,
    const QString& busName = QString::fromLatin1(applicationBusName), int timeoutMilliseconds = 25000);

}  // namespace qf
