#pragma once

// Starting another program without waiting for it (the browser, a desktop
// database refresh; a thread of its own reaps it), or running one for what it
// writes. Programs start through posix_spawn, which never forks this
// multi-threaded process.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/dispatch.h"

namespace qf {

struct ProgramLaunch {
    // Looked up on PATH unless it holds a "/".
    std::string program;
    // The arguments after the program's name.
    std::vector<std::string> arguments;
    // Standard input, output and error on /dev/null instead of this
    // process's own.
    bool quiet = false;
};

// Starts the program. exited, when given, runs on queue once the program has
// ended, or when it could not be started.
void startProgram(const ProgramLaunch& launch, const std::shared_ptr<DispatchQueue>& queue = nullptr,
                  Task exited = nullptr);

// Runs the program to its end and returns what it wrote on standard output
// (at most 64 KiB; its standard input and error are /dev/null). Nothing when
// it cannot start, ends with a status other than 0, or is still running
// after timeout (it is then killed). Blocks the calling thread meanwhile.
std::optional<std::string> programOutput(const ProgramLaunch& launch, std::chrono::milliseconds timeout);

}  // namespace qf
