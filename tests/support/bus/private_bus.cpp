/*
 * Starts a dbus-daemon for the test and takes its address from the first line it prints. A failure
 * is recorded as a test failure instead of being thrown.
 */
#include "support/bus/private_bus.h"

#include <gtest/gtest.h>

namespace qf::test {

PrivateBus::PrivateBus()
    : daemon_(
          ChildProcess::start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"})) {
    if (!daemon_) {
        ADD_FAILURE() << "cannot start dbus-daemon";
        return;
    }
    address_ = daemon_->readLine().value_or(std::string());
    EXPECT_FALSE(address_.empty()) << "dbus-daemon printed no address";
}

}  // namespace qf::test
