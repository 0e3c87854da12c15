/*
 * Checks that a scoped log sink catches each line exactly as written, including lines logged on
 * another thread, and that leaving the scope brings back the previous sink. Standard output has a
 * sink of its own. It also checks that loggable escapes control bytes so a line stays one line.
 * Finally, it checks that PlatformError carries a domain, a code and a description, whether built
 * directly or from a std::error_code. The ConvertibleToPlatformError concept is checked at compile
 * time.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/core/platform_error.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

TEST(SystemLog, SinksCaptureLinesLiterallyAndRestoreThePreviousSink) {
    std::vector<std::string> outer, inner, out;
    {
        ScopedSystemLogSink first([&](std::string_view line) { outer.emplace_back(line); });
        // The text contains format-like sequences, and the expected output shows they pass through
        // untouched.
        systemLog("Uploading error: %@ 100%");
        {
            ScopedSystemLogSink second([&](std::string_view line) { inner.emplace_back(line); });
            // This line is logged from another thread and still reaches the inner sink.
            std::thread([] { systemLog("Sending segment 3"); }).join();
        }
        systemLog("Finalizing");
        // The outer sink gets no line from standardOutput, so the two outputs are kept apart.
        ScopedStandardOutputSink stdoutSink([&](std::string_view line) { out.emplace_back(line); });
        standardOutput("Error moving old history file");
    }
    EXPECT_EQ(outer, (std::vector<std::string>{"Uploading error: %@ 100%", "Finalizing"}));
    EXPECT_EQ(inner, (std::vector<std::string>{"Sending segment 3"}));
    EXPECT_EQ(out, (std::vector<std::string>{"Error moving old history file"}));
}

// Keys and values named in log lines may hold control characters: each line
// stays one line, and shows them.
TEST(SystemLog, LoggableTextShowsControlCharactersOnOneLine) {
    using namespace std::string_literals;
    // NUL becomes \0; other control bytes become \x with two uppercase hex digits, so a newline
    // (0x0A) becomes \x0A and DEL (0x7F) is escaped too.
    EXPECT_EQ(loggable("a\0b"s), "a\\0b");
    EXPECT_EQ(loggable("al\x01ice\nnext\x1F\x7F"), "al\\x01ice\\x0Anext\\x1F\\x7F");
    // A tab is escaped as \x09, while the UTF-8 é and a lone 0xFF byte are left as they are.
    EXPECT_EQ(loggable("tab\there caf\xC3\xA9 \xFF"), "tab\\x09here caf\xC3\xA9 \xFF");
}

TEST(PlatformError, CarriesDomainCodeDescriptionAndUserInfo) {
    const PlatformError error(PlatformError::applicationDomain, 7, "Something failed",
                              {{"extra", std::string("x")}});
    EXPECT_EQ(error.domain, "com.brindlewick.quillFrame");
    EXPECT_EQ(error.code, 7);
    EXPECT_EQ(std::any_cast<std::string>(error.userInfo.at("NSLocalizedDescription")), "Something failed");
    EXPECT_EQ(std::any_cast<std::string>(error.userInfo.at("extra")), "x");

    // The code becomes the errno value, and the description is the context, then ": ", then the
    // system message.
    const auto fromErrno =
        PlatformError::fromErrorCode(std::make_error_code(std::errc::no_such_file_or_directory), "reading x");
    EXPECT_EQ(fromErrno.domain, "NSPOSIXErrorDomain");
    EXPECT_EQ(fromErrno.code, ENOENT);
    EXPECT_EQ(fromErrno.localizedDescription, "reading x: No such file or directory");
}

struct SampleError {
    int code;
};
[[maybe_unused]] PlatformError toPlatformError(const SampleError& e) {  // only checked, never called
    return PlatformError(PlatformError::applicationDomain, e.code, "sample");
}
// SampleError, with toPlatformError declared above, satisfies the concept; int does not.
static_assert(ConvertibleToPlatformError<SampleError>);
static_assert(!ConvertibleToPlatformError<int>);

}  // namespace
}  // namespace qf
