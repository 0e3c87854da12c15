#include "support/bus/accessibility_bus.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QStringList>

#include <csignal>
#include <filesystem>
#include <optional>
#include <regex>

namespace qf::test {
namespace {

// One each in this process: one accessibility bus at a time.
const QString sessionConnection = QStringLiteral("qf-test-accessibility-session");
const QString listenerConnection = QStringLiteral("qf-test-accessibility-listener");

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

    // The monitor records from the moment it has become one: it prints the
    // loss of its name then.
    monitor_ = ChildProcess::start({"dbus-monitor", "--address", address.value().toStdString(),
                                    "type='signal',interface='org.a11y.atspi.Event.Object',"
                                    "member='TextChanged',arg0='insert'"});
    ASSERT_NE(monitor_, nullptr) << "cannot start dbus-monitor";
    for (std::optional<std::string> line;
         (line = monitor_->readLine()) && line->find("member=NameLost") == std::string::npos;) {
    }

    // Listening as a screen reader does: the applications send object events
    // only while the registry knows of a listener, which it forgets when the
    // listener's connection closes (the destructor's work).
    const QDBusConnection listener = QDBusConnection::connectToBus(address.value(), listenerConnection);
    ASSERT_TRUE(listener.isConnected()) << listener.lastError().message().toStdString();
    QDBusMessage registration =
        QDBusMessage::createMethodCall(registryService, QStringLiteral("/org/a11y/atspi/registry"),
                                       registryService, QStringLiteral("RegisterEvent"));
    registration << QStringLiteral("object:") << QStringList() << QString();
    const QDBusMessage registered = listener.call(registration);
    ASSERT_NE(registered.type(), QDBusMessage::ErrorMessage) << registered.errorMessage().toStdString();
    listening_ = true;
}

AccessibilityBus::~AccessibilityBus() { QDBusConnection::disconnectFromBus(listenerConnection); }

std::vector<std::string> AccessibilityBus::insertedTexts() {
    std::vector<std::string> texts;
    if (!monitor_) return texts;
    // It writes each event whole as it comes; what it has written stays to
    // be read once it has ended.
    monitor_->signal(SIGTERM);
    monitor_->waitForExit();
    // An event's text: a line `variant string "..."` among its arguments.
    const std::regex text(R"re(^\s*variant\s+string "(.*)"$)re");
    for (std::optional<std::string> line; (line = monitor_->readLine());) {
        std::smatch found;
        if (std::regex_match(*line, found, text)) texts.push_back(found[1].str());
    }
    return texts;
}

}  // namespace qf::test
