#pragma once

// A private X server (Xvfb) for what needs a real display: OpenGL and
// screenshots. The server picks a free display itself and reports it once
// it accepts clients, so nothing waits on a clock; it stops with the object.

#include <string>

#include <sys/types.h>

namespace qf::test {

class XvfbDisplay {
public:
    // The Xvfb executable on PATH; empty when it is not installed.
    static std::string executable();

    // Starts the server (1280 × 1024, 24 bits); display() tells whether it runs.
    XvfbDisplay();
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", empty when the server did not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace qf::test
