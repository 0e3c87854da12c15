#pragma once

// A session bus of the test's own: a dbus-daemon started for it and ended
// with it, so that no test touches the desktop's bus.

#include <memory>
#include <string>

#include "support/process.h"

namespace qf::test {

class PrivateBus {
public:
    // Starts "dbus-daemon --session" and waits for its address; the test
    // fails (the address is empty) when it cannot start.
    PrivateBus();

    const std::string& address() const { return address_; }
    // The environment a program needs to use this bus as its session bus.
    Environment environment() const { return {{"DBUS_SESSION_BUS_ADDRESS", address_}}; }

private:
    std::unique_ptr<ChildProcess> daemon_;
    std::string address_;
};

}  // namespace qf::test
