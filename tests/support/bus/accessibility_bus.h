#pragma once

// The desktop's accessibility bus (AT-SPI) beside a private session bus,
// with the test listening on it as a screen reader does: at-spi2-core's
// launcher starts the accessibility bus and its registry, and the test asks
// the registry for every object event. A Qt application started on the
// session bus with Qt's AT-SPI bridge (the xcb platform, and
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 in place of a desktop's setting) then
// sends its accessibility events there. dbus-monitor records the texts its
// controls insert (the events "TextChanged" of kind "insert").
//
// Threads: any one thread.

#include <memory>
#include <string>
#include <vector>

#include "support/bus/private_bus.h"
#include "support/process.h"

namespace qf::test {

class AccessibilityBus {
public:
    // at-spi2-core's launcher; empty when it is not installed.
    static std::string launcher();

    // Starts the accessibility bus of session and listens on it; the test
    // fails (listening() is false) when it cannot.
    explicit AccessibilityBus(const PrivateBus& session);
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool listening() const { return listening_; }
    // Stops recording and returns the texts inserted, in the order they came.
    std::vector<std::string> insertedTexts();

private:
    // The constructor's work; it stops at the first failure.
    void start(const PrivateBus& session);

    std::unique_ptr<ChildProcess> launcher_;
    std::unique_ptr<ChildProcess> monitor_;
    bool listening_ = false;
};

}  // namespace qf::test
