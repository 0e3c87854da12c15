#pragma once

#include <chrono>
#include <functional>

namespace qf::test {

// Runs the Qt event loop (and with it the main queue) until predicate() is
// true or timeout passes; returns predicate().
bool processEventsUntil(const std::function<bool()>& predicate,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs the events that are ready now, and those they post, until none is left.
void processPendingEvents();

}  // namespace qf::test
