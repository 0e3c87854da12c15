#pragma once

// Runs /usr/bin/python3 as an independent reference for file formats.

#include <string>

namespace qf::test {

// Runs script (given the arguments) and returns its standard output; fails the
// current test when Python exits with an error.
std::string runPython(const std::string& script, const std::string& argument = {});

}  // namespace qf::test
