#pragma once

// What the window benchmark's measurements share: the programs and drawing
// paths measured, the processors they run on, the figures and the table they
// go into, the private X server, and the ways of starting and driving mpv.

#include <sched.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"
#include "support/ui_agent/driven_application.h"
#include "window/x_session.h"

namespace qf::bench {

// The length of the benchmark's movies (marked_movie.h), in seconds.
inline constexpr int kMovieSeconds = 20;

enum class Program { quillframe, mpv };
enum class Drawing { openGL, software };

const char* nameOf(Drawing drawing);

// Processors as taskset writes them: "1-3", "0,2,4-5".
cpu_set_t parseCores(const std::string& list);
// The processors of this program outside the measured ones (all of them when
// none would be left).
cpu_set_t otherCores(const cpu_set_t& measured);

// Where the measured programs' standard error goes (the sound libraries'
// complaints about a machine without sound, the encoder's statistics).
int& programLog();

// While it lives, the calling thread runs on the given processors, and so
// does every program it starts; their standard error goes to the log.
class Pinned {
public:
    explicit Pinned(const cpu_set_t& cores);
    ~Pinned();
    Pinned(const Pinned&) = delete;
    Pinned& operator=(const Pinned&) = delete;

private:
    cpu_set_t previous_;
    int error_ = -1;
};

// The values one measurement gave over the rounds.
struct Series {
    std::vector<double> values;
    void add(double value) { values.push_back(value); }
    double median() const;
    // "median unit (smallest–largest)", or "failed" without values.
    std::string text(const char* unit, int decimals = 0) const;
};

// The median of values (0 without any).
double medianOf(std::vector<double> values);

// What one measurement gave, by row name and program.
using Table = std::map<std::string, std::map<Program, Series>>;

struct Setup {
    cpu_set_t measuredCores;
    std::filesystem::path quillframe;
    std::map<std::string, std::filesystem::path> movies;  // "1080p", "4K"
    std::chrono::milliseconds span{10'000};
    bool memory = true;  // the opening's memory too, not only its first picture
};

// The private X server every measurement shares.
XSession& xSession();

// The environment of a measured program on the private X server.
test::Environment desktopEnvironment(Drawing drawing);

// mpv showing movie paused at 1280 × 720, with its IPC socket when one is given.
std::vector<std::string> mpvCommand(Drawing drawing, const std::filesystem::path& movie,
                                    const std::filesystem::path& socket = {});
// Sends one JSON command to mpv's IPC socket (waiting for the socket for up
// to 2 s); whether it went.
bool sendToMpv(const std::filesystem::path& socket, const std::string& command);

double secondsSince(std::chrono::steady_clock::time_point start);

// A measured program showing a movie: Quillframe driven through its UI agent,
// or mpv with its IPC socket.
struct Launched {
    std::unique_ptr<test::DrivenApplication> quillframe;
    std::unique_ptr<test::ChildProcess> mpv;
    std::optional<XSession::Sighting> sighting;  // its first picture; none when it showed none

    int pid() const { return quillframe ? quillframe->pid() : mpv->pid(); }
};
// Starts the program with the movie on the measured processors and waits for
// its first picture.
Launched launchWithMovie(const Setup& setup, Program program, const std::filesystem::path& movie,
                         Drawing drawing, const std::filesystem::path& socket);

}  // namespace qf::bench
