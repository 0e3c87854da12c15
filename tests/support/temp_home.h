#pragma once

#include <filesystem>
#include <string>

namespace qf::test {

// Every test process runs in a private home: HOME, XDG_CONFIG_HOME,
// XDG_DATA_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR (mode 0700) and TMPDIR point
// into a fresh folder that is removed when the process ends. Nothing a test
// writes reaches the real user.
class TempHome {
public:
    // The folder standing in for $HOME; created on first use.
    static const std::filesystem::path& path();

    // Creates the home and points the environment at it. Called once by the
    // shared test main before any test runs.
    static void install();
    static void remove();
};

// An empty folder at that path below the home, for one test: whatever an
// earlier test left there goes first. Its parents are made.
std::filesystem::path freshFolder(const std::filesystem::path& relative);

// The source tree, from QF_SOURCE_DIR.
std::filesystem::path sourceDir();

// The tests' fixture files in the source tree (recorded service responses
// under "responses"; see its SOURCES.md).
std::filesystem::path testDataDir();

// The benchmarks' input files in the source tree (see its SOURCES.md).
std::filesystem::path benchDataDir();

// Reads a whole file; throws std::runtime_error when it cannot.
std::string readFile(const std::filesystem::path& file);

}  // namespace qf::test
