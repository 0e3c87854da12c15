#pragma once

// A measured child process: started with extra environment variables, its
// standard output and error read line by line as they come, its resident
// memory read from /proc, stopped on request.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace qf::bench {

class ChildProcess {
public:
    using Clock = std::chrono::steady_clock;

    // argv[0] is the program (looked up on PATH); environment entries are
    // "NAME=value" and add to (or replace in) this process's environment.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool running() const { return pid_ > 0; }
    Clock::time_point started() const { return started_; }

    // Reads lines until one contains text or the deadline passes (or the
    // output ends); returns the line and when it arrived.
    struct Line {
        std::string text;
        Clock::time_point arrived;
    };
    std::optional<Line> waitForLine(const std::string& text, std::chrono::seconds timeout);

    // Resident memory in kB (VmRSS), 0 when unknown.
    long residentKilobytes() const;

    // SIGTERM, then waits for the end; returns the exit status (-1 when
    // killed by a signal).
    int stop();
    // Waits for the end without a signal.
    int wait();

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
    Clock::time_point started_;
};

}  // namespace qf::bench
