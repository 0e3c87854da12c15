/*
 * Turns the ending signals into calls on the GUI thread through a pipe: onSignal writes the
 * signal's number as one byte, a QSocketNotifier on the read end wakes received, and received
 * passes each byte to the handler. The atomic write end doubles as the claim that one object
 * lives; the destructor restores the previous dispositions before giving it up.
 */
#include "platform/qt/termination_signals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace qf {
namespace {

constexpr std::array<int, 3> endingSignals = {SIGTERM, SIGHUP, SIGINT};

// The write end of the live object's pipe; -1 when none lives.
std::atomic<int> signalPipe{-1};

// Async-signal-safe: one byte, the signal's number.
void onSignal(int number) {
    const int saved = errno;
    // With the pipe full the byte is dropped; errno is put back for the code the signal
    // interrupted.
    const int fd = signalPipe.load();
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void(int signal)> handler)
    : handler_(std::move(handler)) {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    int expected = -1;
    // Lost to another live object: no disposition is touched and installed_ stays false.
    if (!signalPipe.compare_exchange_strong(expected, pipe_[1])) return;  // another one lives
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { received(); });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    installed_ = true;
    for (std::size_t i = 0; i < endingSignals.size(); ++i) {
        if (::sigaction(endingSignals[i], &action, &previous_[i]) != 0) {
            installed_ = false;
            // Only the signals already changed are put back.
            for (std::size_t j = 0; j < i; ++j) ::sigaction(endingSignals[j], &previous_[j], nullptr);
            break;
        }
    }
}

TerminationSignals::~TerminationSignals() {
    if (installed_) {
        for (std::size_t i = 0; i < endingSignals.size(); ++i)
            ::sigaction(endingSignals[i], &previous_[i], nullptr);
    }
    int mine = pipe_[1];
    // Cleared only if it still holds this object's end, and before the close below, so a late
    // signal writes nowhere.
    signalPipe.compare_exchange_strong(mine, -1);
    notifier_.reset();
    for (int fd : pipe_) {
        if (fd >= 0) ::close(fd);
    }
}

// GUI thread: every signal that arrived, in order.
void TerminationSignals::received() {
    unsigned char bytes[16];
    ssize_t got = 0;
    while ((got = ::read(pipe_[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < got; ++i) {
            if (handler_) handler_(bytes[i]);
        }
    }
}

}  // namespace qf
