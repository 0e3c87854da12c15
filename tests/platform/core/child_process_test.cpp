// Running another program for what it writes: its output when it ends well,
// nothing when it fails, cannot start or does not end in time.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "platform/core/child_process.h"

namespace qf {
namespace {

using std::chrono::milliseconds;

TEST(ProgramOutput, IsWhatTheProgramWroteWhenItEndsWell) {
    struct Case {
        const char* name;
        ProgramLaunch launch;
        std::optional<std::string> output;
    };
    const Case cases[] = {
        {"output",
         {"printf", {"%s\\n", "llvmpipe (LLVM 15.0.6, 256 bits)"}},
         "llvmpipe (LLVM 15.0.6, 256 bits)\n"},
        {"no output", {"true", {}}, ""},
        {"errors go nowhere", {"sh", {"-c", "echo out; echo err >&2"}}, "out\n"},
        {"more than one read",
         {"sh", {"-c", "head -c 20000 /dev/zero | tr '\\0' x"}},
         std::string(20000, 'x')},
        {"failed", {"sh", {"-c", "echo partial; exit 3"}}, std::nullopt},
        {"killed", {"sh", {"-c", "kill -9 $$"}}, std::nullopt},
        {"missing", {"/nonexistent/program", {}}, std::nullopt},
        {"endless output", {"cat", {"/dev/zero"}}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(programOutput(c.launch, milliseconds(30'000)), c.output) << c.name;
    }
}

TEST(ProgramOutput, AProgramStillRunningAtTheTimeoutIsKilled) {
    // It has written, and keeps its output open past the timeout.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(programOutput({"sh", {"-c", "echo early; exec sleep 60"}}, milliseconds(200)), std::nullopt);
    // Killed, not waited for: well short of its minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
}  // namespace qf
