#pragma once

// The longest stall of the GUI thread in a stretch of time, measured with a
// 2 ms precise timer on it (how late it fires), and how the thread spent
// that stall by the kernel's scheduler statistics: on a processor (work on
// the GUI thread), or ready to run with no processor free (other threads and
// processes had them all). GUI thread only.

#include <QElapsedTimer>
#include <QTimer>

#include <functional>

namespace qf::bench {

// Milliseconds.
struct Stall {
    double longest = 0;
    double running = 0;
    double ready = 0;
};

class StallMeter {
public:
    StallMeter();

    void start();
    // The longest stall since start() or the last take(); measuring goes on.
    Stall take();
    void stop();

    // Runs at every tick, after the measurement (GUI thread).
    std::function<void()> onTick;

private:
    struct Scheduled {
        qint64 running = 0;
        qint64 ready = 0;
    };
    // This thread's line of /proc: nanoseconds on a processor, nanoseconds
    // waiting for one.
    static Scheduled readScheduled();

    static constexpr int interval = 2;
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    Scheduled lastScheduled_;
    Stall longest_;
};

// The longer of two stalls, with how the thread spent it.
void keepLongest(Stall& kept, const Stall& stall);

}  // namespace qf::bench
