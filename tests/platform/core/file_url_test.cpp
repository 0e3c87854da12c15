/*
 * Checks the conversion between local paths and file URLs: each path becomes a percent-encoded
 * file URL and decodes back to the same bytes, only URLs naming a local file give a path, and
 * isURL accepts a scheme followed by URL characters alone.
 */
#include "platform/core/file_url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace qf {
namespace {

// Space becomes %20 and # becomes %23; each UTF-8 byte of é is escaped on its own (%C3%A9); a
// literal % becomes %25, so decoding cannot take it for an escape. A trailing slash survives both
// ways.
TEST(FileURLs, PathsAreEncodedAndDecodedByteForByte) {
    struct Case {
        const char* path;
        const char* url;
    };
    const Case cases[] = {
        {"/tmp/quillframe-clip.mov", "file:///tmp/quillframe-clip.mov"},
        {"/tmp/my movie #1.mov", "file:///tmp/my%20movie%20%231.mov"},
        {"/tmp/caf\u00e9/100%.mov", "file:///tmp/caf%C3%A9/100%25.mov"},
        {"/tmp/a?b&c=d;e", "file:///tmp/a%3Fb%26c%3Dd%3Be"},
        {"/tmp/folder/", "file:///tmp/folder/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileURLForPath(c.path), c.url);
        EXPECT_EQ(localPathForFileURL(c.url), std::filesystem::path(c.path)) << c.url;
        EXPECT_TRUE(isURL(c.url)) << c.url;
    }
}

// The host may be empty or localhost, and file:/path counts too. A query and fragment are dropped,
// and a broken escape such as %zz stays as written. Any other host, no path, a relative path, an
// escaped NUL byte or another scheme gives nullopt.
TEST(FileURLs, OnlyLocalFileURLsNameAPath) {
    struct Case {
        const char* url;
        std::optional<std::string> path;
    };
    const Case cases[] = {
        {"file://localhost/tmp/a.mov", "/tmp/a.mov"},
        {"file:/tmp/a.mov", "/tmp/a.mov"},
        {"file:///tmp/a.mov?query#fragment", "/tmp/a.mov"},
        {"file:///tmp/%zz", "/tmp/%zz"},
        {"file://server/share/a.mov", std::nullopt},
        {"file://", std::nullopt},
        {"file:relative.mov", std::nullopt},
        {"file:///tmp/a%00b", std::nullopt},
        {"https://example.org/a.mov", std::nullopt},
        {"/tmp/a.mov", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto path = localPathForFileURL(c.url);
        EXPECT_EQ(path ? std::optional<std::string>(path->string()) : std::nullopt, c.path) << c.url;
    }
    // With the second argument true, a bare absolute path is accepted and its escapes decoded; a
    // relative one still gives nullopt.
    EXPECT_EQ(localPathForFileURL("/tmp/a%20b.mov", true), std::filesystem::path("/tmp/a b.mov"));
    EXPECT_EQ(localPathForFileURL("tmp/a.mov", true), std::nullopt);
}

// The scheme must begin with a letter (":x" and "1a:b" fail) and may be followed by nothing
// ("a:"). After it, a space, a non-ASCII byte, a backslash, braces, a pipe, angle brackets or an
// escape short of two hex digits ("%2", "%g0") makes the text no URL.
TEST(FileURLs, URLTextIsASchemeThenURLCharactersOnly) {
    for (const char* url : {"com.brindlewick.quillframe.oauth://success?oauth_token=t%2B1", "mailto:a@b.c",
                            "https://h/p?q=[1]&r='x'", "urn:isbn:0451450523", "a:"}) {
        EXPECT_TRUE(isURL(url)) << url;
    }
    for (const char* text : {"", ":x", "1a:b", "no scheme", "file:///a b", "file:///a%2", "file:///a%g0",
                             "x:<y>", "x:caf\xC3\xA9", "x:a\\b", "x:a{b}", "x:a|b"}) {
        EXPECT_FALSE(isURL(text)) << text;
    }
    // Only space, tab, LF and CR are escaped: %20, %09, %0A and %0D.
    EXPECT_EQ(escapingWhiteSpace("a b\tc\nd\re"), "a%20b%09c%0Ad%0De");
}

}  // namespace
}  // namespace qf
