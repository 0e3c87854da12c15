/*
 * Tests for generating, parsing and overriding UUIDs. Random values must be version-4 text in
 * upper case, with no repeat among 1000 draws. Parsing accepts lower case and prints it back in
 * upper case. ScopedUUIDGenerator overrides nest, and each one gives way to the previous generator
 * when its scope ends. globallyUniqueString must start with a parseable UUID, followed by the
 * process id in hex.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include <unistd.h>

#include "platform/core/uuid.h"

namespace qf {
namespace {

TEST(UUID, RandomVersion4InUpperCaseText) {
    // The third group must start with 4 and the fourth with 8, 9, A or B, all in upper-case hex.
    const std::regex shape("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::string text = UUID().uuidString();
        ASSERT_TRUE(std::regex_match(text, shape)) << text;
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

TEST(UUID, ParsesItsTextForm) {
    const auto parsed = UUID::fromString("3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->uuidString(), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    // Rejected inputs: an empty string, one digit short, an underscore where a hyphen belongs, and
    // a non-hex G.
    for (const char* bad : {"", "3F2504E0-4F89-11D3-9A0C-0305E82C330", "3F2504E0-4F89-11D3-9A0C_0305E82C3301",
                            "3F2504E0-4F89-11D3-9A0C-0305E82C330G"}) {
        EXPECT_FALSE(UUID::fromString(bad).has_value()) << bad;
    }
}

TEST(UUID, GeneratorCanBeReplacedForAScope) {
    int calls = 0;
    {
        ScopedUUIDGenerator fixed([&] {
            UUID::Bytes bytes{};
            // Only the last byte changes, so the count shows in the final hex pair: the first call
            // gives ...0001.
            bytes[15] = static_cast<std::uint8_t>(++calls);
            return bytes;
        });
        EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000001");
        EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000002");
        {
            // Bytes{0xAB} sets byte 0 and zeroes the rest. The outer generator is not called while
            // this one is active, so the outer one later resumes at 3.
            ScopedUUIDGenerator inner([] { return UUID::Bytes{0xAB}; });
            EXPECT_EQ(UUID().uuidString(), "AB000000-0000-0000-0000-000000000000");
        }
        EXPECT_EQ(UUID().uuidString(), "00000000-0000-0000-0000-000000000003");
    }
    // Once the outer scope ends, the counter no longer advances, which the check that calls is 3
    // confirms.
    EXPECT_NE(UUID().uuidString(), "00000000-0000-0000-0000-000000000004");
    EXPECT_EQ(calls, 3);
}

TEST(GloballyUniqueString, DiffersOnEveryCallAndNamesTheProcess) {
    const std::string first = globallyUniqueString();
    const std::string second = globallyUniqueString();
    EXPECT_NE(first, second);
    char pid[32];
    std::snprintf(pid, sizeof pid, "-%X-", static_cast<unsigned>(::getpid()));
    // The UUID text is 36 characters (32 hex digits and 4 hyphens), so "-PID-" begins at index 36.
    EXPECT_EQ(first.find(pid), 36u) << first;
    EXPECT_TRUE(UUID::fromString(first.substr(0, 36)).has_value());
}

}  // namespace
}  // namespace qf
