/*
 * Gathers the helpers the window benchmark shares. It parses processor lists and pins the calling
 * thread, and the programs it starts, to measured processors while standard error goes to the
 * program log. It also sums up rounds of figures as medians and builds the environment and mpv
 * command for programs on the private X server. launchWithMovie ties these together: it has the
 * shared XSession watch for new windows, starts the chosen program inside a Pinned scope, then
 * waits on the same XSession for the first picture, timed from that start.
 */
#include "window/window_bench_support.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/temp_home.h"

namespace qf::bench {

namespace fs = std::filesystem;

const char* nameOf(Drawing drawing) { return drawing == Drawing::openGL ? "OpenGL" : "software drawing"; }

// Walks the list item by item between commas; each item is one processor or an inclusive
// "first-last" range. For "0,2,4-5" the items "0", "2" and "4-5" set processors 0, 2, 4 and 5.
cpu_set_t parseCores(const std::string& list) {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < list.size()) {
        // find gives npos for the last item, so min clamps the end to the string's length; the
        // loop then ends because at becomes the size plus one.
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string item = list.substr(at, end - at);
        const std::size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        // Without a dash the item names one processor; with one, both ends are parsed and the loop
        // below includes last.
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int core = first; core <= last; ++core) CPU_SET(core, &set);
        at = end + 1;
    }
    return set;
}

// Starts from the processors this process may run on now, as sched_getaffinity reports them, and
// removes the measured ones.
cpu_set_t otherCores(const cpu_set_t& measured) {
    cpu_set_t all;
    CPU_ZERO(&all);
    sched_getaffinity(0, sizeof all, &all);
    cpu_set_t others;
    CPU_ZERO(&others);
    for (int core = 0; core < CPU_SETSIZE; ++core) {
        if (CPU_ISSET(core, &all) && !CPU_ISSET(core, &measured)) CPU_SET(core, &others);
    }
    // When the measured set covers every allowed processor, the whole allowed set comes back
    // instead of an empty one, so what runs there still has somewhere to run.
    return CPU_COUNT(&others) > 0 ? others : all;
}

// One descriptor shared by all callers; -1 means no log, and Pinned then leaves standard error
// alone.
int& programLog() {
    static int descriptor = -1;
    return descriptor;
}

// Records the current affinity before changing it so the destructor can restore it; children
// started meanwhile inherit both the affinity and the redirected descriptor 2.
Pinned::Pinned(const cpu_set_t& cores) {
    sched_getaffinity(0, sizeof previous_, &previous_);
    sched_setaffinity(0, sizeof cores, &cores);
    if (programLog() >= 0) {
        // Standard error is kept before being replaced; without a log error_ stays -1 and the
        // destructor restores nothing.
        error_ = ::dup(STDERR_FILENO);
        ::dup2(programLog(), STDERR_FILENO);
    }
}

Pinned::~Pinned() {
    // Undoes the constructor in reverse order: standard error first, then the processors.
    if (error_ >= 0) {
        ::dup2(error_, STDERR_FILENO);
        ::close(error_);
    }
    sched_setaffinity(0, sizeof previous_, &previous_);
}

// Takes its argument by value so sorting leaves the caller's series untouched. Three values
// {5,1,3} give the sorted middle, 3; four values {1,2,3,4} average 2 and 3 to 2.5.
double medianOf(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Series::median() const { return medianOf(values); }

// Example: values {12,10,15} with unit "ms" and 0 decimals give "12 ms (10–15)".
std::string Series::text(const char* unit, int decimals) const {
    if (values.empty()) return "failed";
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*f %s (%.*f–%.*f)", decimals, median(), unit, decimals, *low,
                  decimals, *high);
    return buffer;
}

// Built on first use, so one X connection serves every launch of the run.
XSession& xSession() {
    static XSession session;
    return session;
}

test::Environment desktopEnvironment(Drawing drawing) {
    test::Environment environment = {
        {"DISPLAY", xSession().display()},
        {"QT_QPA_PLATFORM", "xcb"},
        {"XDG_RUNTIME_DIR", runtimeDirectory().string()},
        {"XDG_SESSION_TYPE", "x11"},
        // No session bus (every start runs on its own) and no service to
        // reach (the configuration request fails at once on the loopback).
        {"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (test::TempHome::path() / "no-bus").string()},
        {"QUILLFRAME_SERVICE_URL", "http://127.0.0.1:9"},
        {"http_proxy", "http://127.0.0.1:9"},
        {"https_proxy", "http://127.0.0.1:9"},
    };
    // Software drawing turns off Qt's xcb OpenGL integration, so the program draws without OpenGL.
    if (drawing == Drawing::software) environment["QT_XCB_GL_INTEGRATION"] = "none";
    return environment;
}

// For software drawing with a socket this gives mpv --no-config --pause --really-quiet
// --geometry=1280x720 --vo=x11 --input-ipc-server=SOCKET MOVIE; the movie always comes last.
std::vector<std::string> mpvCommand(Drawing drawing, const fs::path& movie, const fs::path& socket) {
    std::vector<std::string> command = {"mpv", "--no-config", "--pause", "--really-quiet",
                                        "--geometry=1280x720"};
    if (drawing == Drawing::openGL) {
        // mpv passes over software OpenGL (Mesa on Xvfb) unless told to use it.
        command.insert(command.end(), {"--vo=gpu", "--gpu-sw=yes"});
    } else {
        command.emplace_back("--vo=x11");
    }
    // An empty socket path, the default, leaves mpv without an IPC server.
    if (!socket.empty()) command.push_back("--input-ipc-server=" + socket.string());
    command.push_back(movie.string());
    return command;
}

// Retries the connection up to 100 times, 20 ms apart, since mpv creates its socket a while after
// starting; the first successful connect writes the command once and ends the loop.
bool sendToMpv(const fs::path& socket, const std::string& command) {
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket.c_str());
    bool sent = false;
    for (int attempt = 0; attempt < 100 && !sent; ++attempt) {
        if (::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            const std::string line = command + "\n";
            // Only a complete write of the line with its newline counts as sent, since mpv's IPC
            // reads one command per line.
            sent = ::write(descriptor, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ::close(descriptor);
    return sent;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

Launched launchWithMovie(const Setup& setup, Program program, const std::filesystem::path& movie,
                         Drawing drawing, const std::filesystem::path& socket) {
    // Watching starts before the clock, so the program's first window is already tracked when it
    // appears.
    xSession().watchForWindows();
    const auto start = std::chrono::steady_clock::now();
    Launched launched;
    {
        // Scoped so the pinning and the redirection of standard error end once the child is
        // started; the wait below runs on this thread's usual processors.
        const Pinned pinned(setup.measuredCores);
        if (program == Program::quillframe) {
            launched.quillframe = test::DrivenApplication::start({setup.quillframe.string(), movie.string()},
                                                                 desktopEnvironment(drawing));
        } else {
            launched.mpv =
                test::ChildProcess::start(mpvCommand(drawing, movie, socket), desktopEnvironment(drawing));
        }
    }
    // When neither start succeeded there is nothing to wait for, and sighting stays empty.
    if (launched.quillframe || launched.mpv) launched.sighting = xSession().waitForFirstPicture(start);
    return launched;
}

}  // namespace qf::bench
