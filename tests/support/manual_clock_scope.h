#pragma once

// Replaces the dispatch clock with a ManualClock for as long as it lives, and
// puts the real clock back however the test ends.

#include <memory>

#include "platform/core/dispatch.h"

namespace qf::test {

class ManualClockScope {
public:
    ManualClockScope() { setDispatchClock(clock); }
    ~ManualClockScope() { setDispatchClock(nullptr); }
    ManualClockScope(const ManualClockScope&) = delete;
    ManualClockScope& operator=(const ManualClockScope&) = delete;

    const std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
};

}  // namespace qf::test
