#pragma once

// Runs /usr/bin/python3 as an independent reference (file formats, encodings,
// signatures) for tests to compare with.

#include <string>

namespace qf::test {

// Runs script with one command-line argument (sys.argv[1]) and returns its
// standard output; fails the current test when Python exits with an error.
std::string runPython(const std::string& script, const std::string& argument = {});

}  // namespace qf::test
