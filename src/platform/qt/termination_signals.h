#pragma once

// How the application hears that it should end when no window asked it to:
// the signals a desktop session, a service manager or a terminal sends to end
// a program (SIGTERM, SIGHUP, SIGINT). While a TerminationSignals lives, each
// of them becomes one call of its handler on the GUI thread (the signal
// handler itself only writes a byte to a pipe), so the application can close
// its windows and end as it does on Quit. At most one lives at a time; the
// previous dispositions come back when it goes.
//
// Threads: create and destroy on the GUI thread, after the QCoreApplication.

#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qf {

class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void(int signal)> handler);
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe or a signal disposition could not be set up (the
    // signals then keep their previous dispositions).
    bool installed() const { return installed_; }

private:
    void received();

    std::function<void(int signal)> handler_;
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    struct sigaction previous_[3] = {};
    bool installed_ = false;
};

}  // namespace qf
