#include "support/bus/accessibility_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>

#include <filesystem>

namespace qf::test {
namespace {

// One name each in this process: one accessibility bus at a time.
const QString sessionConnection = QStringLiteral("qf-test-accessibility-session");
const QString busConnection = QStringLiteral("qf-test-accessibility-bus");

const QString registryService = QStringLiteral("org.a11y.atspi.Registry");

}  // namespace

std::string AccessibilityBus::launcher() {
    const std::filesystem::path installed = "/usr/libexec/at-spi-bus-launcher";
    return std::filesystem::exists(installed) ? installed.string() : std::string();
}

AccessibilityBus::AccessibilityBus(const PrivateBus& session) { start(session); }

void AccessibilityBus::start(const PrivateBus& session) {
    // What the launcher and the daemons it starts write goes nowhere: they
    // outlive the test process by a moment, and would hold its output open.
    launcher_ = ChildProcess::start(
        {"sh", "-c", "exec \"$0\" --launch-immediately >/dev/null 2>&1", launcher()}, session.environment());
    ASSERT_NE(launcher_, nullptr) << "cannot start " << launcher();
    const ProcessResult started =
        runProcess({"gdbus", "wait", "--session", "--timeout", "60", "org.a11y.Bus"}, session.environment());
    ASSERT_EQ(started.status, 0) << "the accessibility bus did not start: " << started.error;

    const QDBusConnection sessionBus =
        QDBusConnection::connectToBus(QString::fromStdString(session.address()), sessionConnection);
    const QDBusReply<QString> address = sessionBus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    QDBusConnection::disconnectFromBus(sessionConnection);
    ASSERT_TRUE(address.isValid()) << address.error().message().toStdString();

    QDBusConnection bus = QDBusConnection::connectToBus(address.value(), busConnection);
    ASSERT_TRUE(bus.isConnected()) << bus.lastError().message().toStdString();
    ASSERT_TRUE(bus.connect(QString(), QString(), QStringLiteral("org.a11y.atspi.Event.Object"),
                            QStringLiteral("TextChanged"), this, SLOT(textChanged(QDBusMessage))));
    // Listening as a screen reader does: the applications send object events
    // only while the registry knows of a listener.
    QDBusMessage registration =
        QDBusMessage::createMethodCall(registryService, QStringLiteral("/org/a11y/atspi/registry"),
                                       registryService, QStringLiteral("RegisterEvent"));
    registration << QStringLiteral("object:") << QStringList() << QString();
    const QDBusMessage registered = bus.call(registration);
    ASSERT_NE(registered.type(), QDBusMessage::ErrorMessage) << registered.errorMessage().toStdString();
    listening_ = true;
}

AccessibilityBus::~AccessibilityBus() { QDBusConnection::disconnectFromBus(busConnection); }

QStringList AccessibilityBus::insertedTexts() {
    // The bus answers after it has passed on what came before; the answer
    // comes after those events, which then wait in this thread's queue.
    const QDBusConnection bus = QDBusConnection(busConnection);
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    QCoreApplication::sendPostedEvents(this);
    return inserted_;
}

void AccessibilityBus::textChanged(const QDBusMessage& event) {
    // (kind, offset, length, text, the application's root)
    const QList<QVariant> arguments = event.arguments();
    if (arguments.size() < 4 || arguments.at(0).toString() != QLatin1String("insert")) return;
    inserted_ << qvariant_cast<QDBusVariant>(arguments.at(3)).variant().toString();
}

}  // namespace qf::test
