#pragma once

// org.freedesktop.Application on the application object, as the Desktop Entry
// Specification defines it. Open and Activate become the application's
// events; the application has no desktop actions, so ActivateAction answers
// with an error naming the action.

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

namespace qf {

class ApplicationService;

class FreedesktopApplicationAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")
    Q_CLASSINFO("D-Bus Introspection",
                "  <interface name=\"org.freedesktop.Application\">\n"
                "    <method name=\"Activate\">\n"
                "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"Open\">\n"
                "      <arg type=\"as\" name=\"uris\" direction=\"in\"/>\n"
                "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
                "    </method>\n"
                "    <method name=\"ActivateAction\">\n"
                "      <arg type=\"s\" name=\"action_name\" direction=\"in\"/>\n"
                "      <arg type=\"av\" name=\"parameter\" direction=\"in\"/>\n"
                "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
                "    </method>\n"
                "  </interface>\n")

public:
    // Parented to (and exported with) object; events go to service.
    FreedesktopApplicationAdaptor(QObject* object, ApplicationService& service);

public slots:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter,
                        const QVariantMap& platformData, const QDBusMessage& message);

private:
    ApplicationService& service_;
};

}  // namespace qf
