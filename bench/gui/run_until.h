#pragma once

// Waiting in a benchmark of the interface as the application waits: the
// event loop runs as exec() runs it, sleeping while nothing is due (a loop
// of processEvents calls would keep a processor busy and skew the figures).

#include <chrono>
#include <functional>

namespace qf::bench {

// Runs the event loop until done() holds (looked at every 5 ms) or the time
// is up; whether done() holds. GUI thread.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace qf::bench
