/*
 * Gives the process a private home. The first install() or path() call creates a unique folder
 * under TMPDIR (or /tmp), makes its subfolders and points HOME, the XDG folders and TMPDIR into
 * it. remove() deletes it and clears the stored path. The file also locates the source tree's data
 * folders and reads whole files.
 */
#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace qf::test {
namespace {

std::filesystem::path& homeStorage() {
    // An empty path means no home is installed; install, path and remove all share this static.
    static std::filesystem::path home;
    return home;
}

void setEnv(const char* name, const std::filesystem::path& value) {
    // setenv's failure is turned into an exception, so install stops part-way.
    if (::setenv(name, value.c_str(), 1) != 0) {
        throw std::runtime_error(std::string("setenv failed for ") + name);
    }
}

}  // namespace

const std::filesystem::path& TempHome::path() {
    if (homeStorage().empty()) {
        install();
    }
    return homeStorage();
}

void TempHome::install() {
    // Repeat calls are no-ops, so main and path() never create two homes.
    if (!homeStorage().empty()) {
        return;
    }
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp rewrites the six X's in place, so pattern then
    // names the folder it created.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillframe-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary home in " + pattern);
    }
    const std::filesystem::path home(pattern);
    for (const char* sub : {"config", "data", "cache", "tmp", "runtime"}) {
        std::filesystem::create_directories(home / sub);
    }
    // The runtime folder is the user's alone, as the session makes it.
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
    setEnv("HOME", home);
    setEnv("XDG_CONFIG_HOME", home / "config");
    setEnv("XDG_DATA_HOME", home / "data");
    setEnv("XDG_CACHE_HOME", home / "cache");
    setEnv("XDG_RUNTIME_DIR", home / "runtime");
    // TMPDIR is redirected last, after it was read above, so later temporary files land inside the
    // home.
    setEnv("TMPDIR", home / "tmp");
    // The home is recorded only after every step succeeded; if a step throws, path() tries again.
    homeStorage() = home;
}

void TempHome::remove() {
    if (homeStorage().empty()) {
        return;
    }
    std::error_code ignored;
    // Removal errors are ignored, and the path is cleared either way.
    std::filesystem::remove_all(homeStorage(), ignored);
    homeStorage().clear();
}

std::filesystem::path freshFolder(const std::filesystem::path& relative) {
    std::filesystem::path folder = TempHome::path() / relative;
    // A missing folder is not an error here; failures in removing or creating one throw.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Fixed when the tests are configured; the environment variable of the same
// name overrides it.
std::filesystem::path sourceDir() {
    const char* dir = std::getenv("QF_SOURCE_DIR");
    // An empty variable counts as unset and falls back to the configured value.
    return dir != nullptr && *dir != '\0' ? dir : QF_SOURCE_DIR;
}

std::filesystem::path testDataDir() { return sourceDir() / "tests" / "data"; }

std::filesystem::path benchDataDir() { return sourceDir() / "bench" / "data"; }

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // A missing or unreadable file throws instead of returning empty text.
    if (!in) {
        throw std::runtime_error("cannot read " + file.string());
    }
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace qf::test
