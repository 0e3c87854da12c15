/*
 * Turns org.freedesktop.Application calls into calls on the ApplicationService: Activate and Open
 * pass URIs and an activation flag to received(), and ActivateAction is refused.
 */
#include "platform/qt/bus/freedesktop_application_adaptor.h"

#include "platform/qt/bus/application_service.h"

namespace qf {

FreedesktopApplicationAdaptor::FreedesktopApplicationAdaptor(QObject* object, ApplicationService& service)
    : QDBusAbstractAdaptor(object), service_(service) {}

void FreedesktopApplicationAdaptor::Activate(const QVariantMap&) { service_.received({}, true); }

void FreedesktopApplicationAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    // An Open with an empty URI list counts as a plain activation.
    service_.received(uris, uris.isEmpty());
}

void FreedesktopApplicationAdaptor::ActivateAction(const QString& actionName, const QVariantList&,
                                                   const QVariantMap&, const QDBusMessage& message) {
    // The reply is delayed so QtDBus sends no empty reply of its own, and the error sent by hand
    // is the only answer.
    message.setDelayedReply(true);
    service_.connection().send(message.createErrorReply(
        QDBusError::InvalidArgs, QStringLiteral("Quillframe has no action \"%1\"").arg(actionName)));
}

}  // namespace qf
