/*
 * Serves SendEvent by parsing the class and identifier as four-character codes, reading the
 * parameters from the raw message with a DescriptorReader, and dispatching the event through the
 * EventManager. It then sends the reply or an error by hand on the service's connection.
 */
#include "platform/qt/bus/scripting_adaptor.h"

#include <QDBusArgument>
#include <QDBusError>

#include "platform/qt/bus/application_service.h"
#include "platform/qt/bus/descriptor_marshalling.h"

namespace qf {

ScriptingAdaptor::ScriptingAdaptor(ApplicationService& service, EventManager& manager)
    : QDBusAbstractAdaptor(service.applicationObject()), service_(service), manager_(manager) {}

void ScriptingAdaptor::SendEvent(const QString& eventClass, const QString& eventID, const QVariantMap&,
                                 const QDBusMessage& message) {
    // Every path below sends its own reply or error, so QtDBus must not answer the call itself.
    message.setDelayedReply(true);
    const auto invalid = [&](const QString& text) {
        service_.connection().send(message.createErrorReply(QDBusError::InvalidArgs, text));
    };
    const auto cls = fourCharCodeFromString(eventClass.toStdString());
    const auto id = fourCharCodeFromString(eventID.toStdString());
    if (!cls || !id)
        return invalid(QStringLiteral("the event class and identifier must be four-character codes"));

    // The parameters come from the message rather than the QVariantMap, which sorts its keys.
    // Argument 2 must still be the unconverted a{sv} argument.
    const QVariantList arguments = message.arguments();
    if (arguments.size() != 3 || arguments.at(2).metaType() != QMetaType::fromType<QDBusArgument>()) {
        return invalid(QStringLiteral("the parameters must be a record \"a{sv}\""));
    }
    DescriptorReader reader;
    // A fresh reader per call, so its value and byte limits count this call alone.
    auto parameters = reader.readRecord(qvariant_cast<QDBusArgument>(arguments.at(2)));
    if (!parameters) return invalid(QStringLiteral("parameters: ") + reader.error());

    // Main thread: QtDBus delivers calls to the thread of the application object.
    const ScriptingEvent reply =
        manager_.dispatch(ScriptingEvent{*cls, *id, EventDescriptor::record(std::move(*parameters))});
    if (const auto number = reply.errorNumber()) {
        const std::string text = reply.errorString();
        // Error number 5 with text "bad" becomes "5: bad"; with an empty text it is just "5".
        const QString described =
            QString::number(*number) +
            (text.empty() ? QString() : QStringLiteral(": ") + QString::fromStdString(text));
        service_.connection().send(
            message.createErrorReply(QString::fromLatin1(scriptingErrorName), described));
        return;
    }
    // Reply parameters that are not a record are answered with an empty a{sv}.
    const EventDescriptor::Record* fields = reply.parameters.recordFields();
    service_.connection().send(
        message.createReply(QVariant::fromValue(dbusRecord(fields ? *fields : EventDescriptor::Record{}))));
}

void addScriptingInterface(ApplicationService& service, EventManager& manager) {
    // Only direct children of the application object are searched, so a second call finds the
    // first adaptor and adds none.
    if (service.applicationObject()->findChild<ScriptingAdaptor*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new ScriptingAdaptor(service, manager);  // owned by the application object
}

}  // namespace qf
