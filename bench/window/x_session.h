#pragma once

// A private X server (Xvfb) for measuring applications as a user sees them:
// when their first window shows content or a movie's picture, which frames of
// a playing movie reach the screen, and how much memory they hold.

#include <xcb/xcb.h>

#include "support/xvfb_display.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qf::bench {

struct XConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XConnection = std::unique_ptr<xcb_connection_t, XConnectionDeleter>;

// Resident set size of a process and its peak so far, in MiB, and its
// threads (0 when gone).
struct MemoryUse {
    double residentMiB = 0;
    double peakMiB = 0;
    int threads = 0;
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

    // Watch before starting the client, so that no window is missed.
    void watchForWindows();
    // Seconds from start until a top-level window shows more than one colour,
    // or none when nothing did within timeout.
    std::optional<double> secondsToFirstContent(std::chrono::steady_clock::time_point start,
                                                std::chrono::seconds timeout = std::chrono::seconds(30));

    // The first top-level window seen showing a marked movie's pixels (its
    // band, see marked_movie.h), and when, in seconds from start.
    struct Sighting {
        double seconds = 0;
        xcb_window_t window = 0;
    };
    std::optional<Sighting> waitForFirstPicture(std::chrono::steady_clock::time_point start,
                                                std::chrono::seconds timeout = std::chrono::seconds(60));

    // Where a window shows the band: the row through its middle and its left
    // and right ends, in the window's pixels.
    struct Band {
        int row = 0;
        int left = 0;
        int right = 0;
    };
    std::optional<Band> findBand(xcb_window_t window);

    // Frames of a marked movie seen in the window, read from its band each
    // time the window's content changes, from start() (which sets playback
    // off) for span.
    struct Playback {
        int seen = 0;  // distinct frames that reached the screen
        int first = -1;
        int last = -1;
    };
    Playback watchPlayback(xcb_window_t window, const Band& band, const std::function<void()>& start,
                           std::chrono::milliseconds span);

    // Frame steps through a marked movie (x_session_steps.cpp): press(k)
    // makes press k of count, one every interval from the first; press k asks
    // for frame first + k × direction (direction 1 or -1), and has it once
    // the band shows that frame or one beyond it (up to the last press's).
    // sample() runs at every press and every change of the window. The
    // seconds from each press to its frame; none for a frame that did not
    // come within timeout of the last press.
    struct Steps {
        int count = 20;
        std::chrono::milliseconds interval{500};
        int first = 1;
        int direction = 1;
        std::chrono::milliseconds timeout{5'000};
    };
    std::vector<std::optional<double>> watchSteps(xcb_window_t window, const Band& band, const Steps& steps,
                                                  const std::function<void(int press)>& press,
                                                  const std::function<void()>& sample);
    // The frame number the window's band shows now.
    std::optional<int> frameOnShow(xcb_window_t window, const Band& band);

private:
    // Pixels (0x00RRGGBB) of a rectangle of the window, only what lies on the
    // screen: the rectangle is cut to it and its origin moved accordingly.
    struct Pixels {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> values;
    };
    std::optional<Pixels> pixelsOf(xcb_window_t window, int x, int y, int width, int height);
    // The window's size, and whether it is on show.
    std::optional<std::pair<int, int>> viewableSize(xcb_window_t window);
    bool showsContent(xcb_window_t window);
    bool showsPicture(xcb_window_t window);
    // Waits for the next change of a watched window's content, or for a
    // window to be mapped; the window, or none at the deadline.
    std::optional<xcb_window_t> nextChange(std::chrono::steady_clock::time_point deadline);

    std::set<xcb_window_t> watched_;

    test::XvfbDisplay server_;
    XConnection connection_;
    xcb_window_t root_ = 0;
    std::uint8_t damageEvent_ = 0;
};

// A private runtime folder for the child's XDG_RUNTIME_DIR.
std::filesystem::path runtimeDirectory();

}  // namespace qf::bench
