#pragma once

// The desktop's accessibility bus (AT-SPI) beside a private session bus,
// with the test listening on it as a screen reader does: at-spi2-core's
// launcher starts the accessibility bus and its registry, and the test asks
// the registry for every object event. A Qt application started on the
// session bus with Qt's AT-SPI bridge (the xcb platform, and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in place of a desktop's setting) then
// sends its accessibility events there. The texts its controls insert (the
// events "TextChanged" of kind "insert") are recorded.
//
// Threads: the GUI thread. The events arrive while its event loop runs.

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

#include "support/bus/private_bus.h"
#include "support/process.h"

class QDBusMessage;

namespace qf::test {

class AccessibilityBus : public QObject {
    Q_OBJECT

public:
    // at-spi2-core's launcher; empty when it is not installed.
    static std::string launcher();

    // Starts the accessibility bus of session and listens on it; the test
    // fails (listening() is false) when it cannot.
    explicit AccessibilityBus(const PrivateBus& session);
    ~AccessibilityBus() override;
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool listening() const { return listening_; }
    // The texts inserted so far, in the order they came. Whatever reached
    // the bus before the call is delivered first.
    QStringList insertedTexts();

private slots:
    void textChanged(const QDBusMessage& event);

private:
    // The constructor's work; it stops at the first failure.
    void start(const PrivateBus& session);

    std::unique_ptr<ChildProcess> launcher_;
    bool listening_ = false;
    QStringList inserted_;
};

}  // namespace qf::test
