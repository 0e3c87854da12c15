#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "support/process.h"

namespace qf::test {

// Runs the Qt event loop (and with it the main queue) until predicate() is
// true or timeout passes; returns predicate().
bool processEventsUntil(const std::function<bool()>& predicate,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Runs a program to its end (see runProcess: killed after timeout) while
// the event loop goes on serving, so the program can call back into the
// test's process (over the session bus, say).
ProcessResult runProcessServingEvents(const std::vector<std::string>& argv,
                                      const Environment& environment = {},
                                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Runs the events that are ready now, and those they post, until none is left.
void processPendingEvents();

}  // namespace qf::test
