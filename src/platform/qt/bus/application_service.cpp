/*
 * Owns the application's bus name and exported object, and turns incoming calls into handler
 * events on the main queue. The adaptor calls received, which posts the event. Events holds events
 * in arrival order until setHandlers has run, and flush then hands them over. Both posted lambdas
 * share ownership of Events, so a queued delivery stays valid after the service is gone. claim
 * exports the object before asking for the name, and the destructor undoes both.
 */
#include "platform/qt/bus/application_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QVariantMap>

#include <utility>
#include <vector>

#include "platform/core/dispatch.h"
#include "platform/qt/bus/freedesktop_application_adaptor.h"

namespace qf {
namespace {

// QtDBus times a call out with a coarse Qt timer, which may end the wait up
// to 5% early (Qt::CoarseTimer); asked for a nineteenth more, it waits the
// whole time at least.
int busCallTimeout(int milliseconds) { return milliseconds + (milliseconds + 18) / 19; }

}  // namespace

// The handlers and the events not yet handed to them, in arrival order.
// Main thread only.
struct ApplicationService::Events {
    struct Pending {
        QStringList uris;
        bool activate = false;
    };

    ApplicationEventHandlers handlers;
    // Kept apart from handlers, so events wait for setHandlers even when every handler it is given
    // is empty.
    bool handlersSet = false;
    std::vector<Pending> pending;

    void flush() {
        if (!handlersSet) return;
        // Taking the list out first means a flush entered again while handlers run neither touches
        // the vector being walked nor delivers an event twice.
        const auto events = std::exchange(pending, {});
        for (const Pending& event : events) {
            if (event.activate) {
                if (handlers.activate) handlers.activate();
            } else {
                deliverURIs(event.uris, handlers);
            }
        }
    }
};

ApplicationService::ApplicationService(QDBusConnection connection, QString busName)
    : connection_(std::move(connection)),
      busName_(std::move(busName)),
      objectPath_(objectPathForBusName(busName_)),
      object_(std::make_unique<QObject>()),
      events_(std::make_shared<Events>()) {
    object_->setObjectName(QStringLiteral("application"));
    // Parented to object_, which deletes it.
    new FreedesktopApplicationAdaptor(object_.get(), *this);  // owned by object_
}

ApplicationService::~ApplicationService() {
    // The name is given up before the object it points callers to is withdrawn.
    if (owned_) connection_.unregisterService(busName_);
    if (registered_) connection_.unregisterObject(objectPath_);
}

ApplicationService::Claim ApplicationService::claim() {
    if (owned_) return Claim::owned;
    if (!connection_.isConnected() || connection_.interface() == nullptr) {
        claimError_ = QStringLiteral("not connected to the session bus");
        return Claim::failed;
    }
    if (!registered_) {
        // The object is exported before the name is requested, so it exists as soon as other
        // processes see the name. registered_ stops a second claim, after ownedElsewhere, from
        // exporting it twice.
        registered_ = connection_.registerObject(objectPath_, object_.get(), QDBusConnection::ExportAdaptors);
        if (!registered_) {
            claimError_ = QStringLiteral("cannot export %1").arg(objectPath_);
            return Claim::failed;
        }
    }
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection_.interface()->registerService(busName_, QDBusConnectionInterface::DontQueueService,
                                                 QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid()) {
        claimError_ = reply.error().message();
        return Claim::failed;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        owned_ = true;
        return Claim::owned;
    }
    // Any valid reply other than ServiceRegistered means the name is held by someone else; with
    // DontQueueService this process never waits in line for it.
    return Claim::ownedElsewhere;
}

void ApplicationService::setHandlers(ApplicationEventHandlers handlers) {
    events_->handlers = std::move(handlers);
    events_->handlersSet = true;
    // Posted rather than run here, so earlier events reach the handlers from the main queue and
    // never from inside setHandlers.
    DispatchQueue::main()->async([events = events_] { events->flush(); });
}

void ApplicationService::received(QStringList uris, bool activate) {
    // The push also runs on the main queue, so Events is touched only there and arrival order is
    // queue order.
    DispatchQueue::main()->async([events = events_, event = Events::Pending{std::move(uris), activate}] {
        events->pending.push_back(event);
        events->flush();
    });
}

std::optional<QString> forwardToRunningInstance(const QDBusConnection& connection, const QStringList& uris,
                                                const QString& busName, int timeoutMilliseconds) {
    // An empty list means Activate, which carries only the platform-data dictionary.
    const bool activate = uris.isEmpty();
    QDBusMessage call = QDBusMessage::createMethodCall(
        busName, objectPathForBusName(busName), QString::fromLatin1(freedesktopApplicationInterface),
        activate ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!activate) call << uris;
    call << QVariantMap();
    // For example, 3000 ms becomes 3000 + 3018 / 19 = 3158, and 95% of 3158 is still at least
    // 3000.
    const QDBusMessage reply = connection.call(call, QDBus::Block, busCallTimeout(timeoutMilliseconds));
    if (reply.type() == QDBusMessage::ReplyMessage) return std::nullopt;
    // Prefers the readable message and falls back to the error's name.
    return reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage();
}

}  // namespace qf
