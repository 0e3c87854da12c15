#pragma once

// A private X server (Xvfb) for measuring applications as a user sees them:
// when their first window shows content, and how much memory they hold.

#include <xcb/xcb.h>

#include "support/xvfb_display.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qf::bench {

struct XConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XConnection = std::unique_ptr<xcb_connection_t, XConnectionDeleter>;

// Resident and proportional set sizes of a process, in MiB.
struct MemoryUse {
    double residentMiB = 0;
    double proportionalMiB = 0;
};
MemoryUse memoryOf(int pid);
// Waits until the process has used under 2 % of one processor for a second
// (at most timeout).
void waitUntilIdle(int pid, std::chrono::seconds timeout = std::chrono::seconds(30));

class XSession {
public:
    // Starts a private Xvfb.
    XSession();
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // ":<n>", for DISPLAY.
    const std::string& display() const { return server_.display(); }

    // Seconds from start until a top-level window shows more than one colour,
    // or none when nothing did within timeout. Watch before starting the
    // client, so that no window is missed.
    void watchForWindows();
    std::optional<double> secondsToFirstContent(std::chrono::steady_clock::time_point start,
                                                std::chrono::seconds timeout = std::chrono::seconds(30));

private:
    bool showsContent(xcb_window_t window);

    test::XvfbDisplay server_;
    XConnection connection_;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
};

// A private runtime folder for the child's XDG_RUNTIME_DIR.
std::filesystem::path runtimeDirectory();

}  // namespace qf::bench
