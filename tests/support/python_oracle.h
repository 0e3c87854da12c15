#pragma once

// Runs /usr/bin/python3 as an independent reference (file formats, encodings,
// signatures) for tests to compare with.

#include <string>
#include <string_view>

namespace qf::test {

// Runs script with one command-line argument (sys.argv[1]) and returns its
// standard output; fails the current test when Python exits with an error.
std::string runPython(const std::string& script, const std::string& argument = {});

// Bytes as lower-case hexadecimal, to hand any text to a script unchanged
// (bytes.fromhex on the Python side).
std::string hexEncoded(std::string_view bytes);

}  // namespace qf::test
