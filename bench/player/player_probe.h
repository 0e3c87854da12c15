#pragma once

// The measured side of the player benchmark, run in a child process whose
// environment picks the Qt platform (offscreen for software rendering, xcb
// on Xvfb for OpenGL).

#include <string>

namespace qf::bench {

// Opens the movie paused in a 1280 × 720 view, prints "first-frame" once the
// first picture is drawn, then idles until stopped.
int openAndIdle(const std::string& rendering, const std::string& movie);

// Plays the movie for the given seconds from its first frame and prints
// "playback" with the figures (presented frames per second, dropped and
// late frames).
int playFor(const std::string& rendering, const std::string& movie, double seconds);

}  // namespace qf::bench
