#pragma once

// Starting another program without waiting for it (the browser, a desktop
// database refresh). The program starts through posix_spawn, which never
// forks this multi-threaded process, and a thread of its own reaps it.

#include <memory>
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

}  // namespace qf
