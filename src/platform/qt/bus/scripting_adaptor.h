#pragma once

// com.brindlewick.quillframe.Scripting on the application object: how other
// programs (the video editor, any script) send the application scripting
// events over the session bus.
//
//   SendEvent(in s event_class, in s event_id, in a{sv} parameters, out a{sv} reply)
//
// The event class and identifier are four-character codes ("core", "crel");
// parameters and reply are records of descriptors (see
// descriptor_marshalling.h). The event is dispatched to its handler at once,
// on the main thread, and answered with the reply's parameters. A reply that
// carries an error number becomes the D-Bus error
// com.brindlewick.quillframe.Scripting.Error with the message
// "<number>: <text>"; parameters that are no descriptors, or go past the
// reader's limits, are answered with org.freedesktop.DBus.Error.InvalidArgs.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>

#include "platform/core/event_manager.h"

namespace qf {

class ApplicationService;

inline constexpr char scriptingInterface[] = "com.brindlewick.quillframe.Scripting";
inline constexpr char scriptingErrorName[] = "com.brindlewick.quillframe.Scripting.Error";

class ScriptingAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.brindlewick.quillframe.Scripting")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"com.brindlewick.quillframe.Scripting\">\n"
                "    <method name=\"SendEvent\">\n"
                "      <arg type=\"s\" name=\"event_class\" direction=\"in\"/>\n"
                "      <arg type=\"s\" name=\"event_id\" direction=\"in\"/>\n"
                "      <arg type=\"a{sv}\" name=\"parameters\" direction=\"in\"/>\n"
                "      <arg type=\"a{sv}\" name=\"reply\" direction=\"out\"/>\n"
                "    </method>\n"
                "  </interface>\n")

public:
    // Parented to (and exported with) service's application object; events go
    // to manager, which must outlive the service.
    ScriptingAdaptor(ApplicationService& service, EventManager& manager);

public slots:
    // The parameters are read from message, in the order they were sent.
    void SendEvent(const QString& eventClass, const QString& eventID, const QVariantMap& parameters,
                   const QDBusMessage& message);

private:
    ApplicationService& service_;
    EventManager& manager_;
};

// Adds the scripting interface to service's application object once; later
// calls do nothing.
void addScriptingInterface(ApplicationService& service, EventManager& manager);

}  // namespace qf
