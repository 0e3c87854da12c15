/*
 * Checks TweetText::tweetLength and remainingCharacterCount against tables of texts and expected
 * counts. Text outside URLs counts in code points after NFC. Each URL counts at the http or https
 * length given, 23 by default. Sums saturate at the top of the unsigned range, and the remaining
 * count is 140 minus the length, as a signed value.
 */
#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "tweettext/tweet_text.h"
#include "tweettext/tweet_text_test_support.h"

namespace qf {
namespace {

using test::utf8;

struct LengthCase {
    const char* name;
    std::u16string text;
    std::uint64_t expected;
};

// Lengths without URLs: code points after NFC.
TEST(TweetLength, CountsCodePointsAfterNormalisation) {
    // The lone-high-surrogate text is split into two literals so that the b is not read as a fifth
    // hex digit of the \x escape. The exclusion cases grow because NFC keeps their decomposed
    // forms: U+0958 becomes two code points and U+1D160 becomes three.
    const LengthCase cases[] = {
        {"empty", u"", 0},
        {"140 letters", std::u16string(140, u'a'), 140},
        {"141 letters", std::u16string(141, u'a'), 141},
        {"emoji outside the BMP", u"\U0001F600", 1},
        {"emoji with modifier", u"\U0001F44D\U0001F3FD", 2},
        {"e and combining acute", u"e\u0301", 1},
        {"Hangul jamo compose", u"\u1100\u1161\u11A8", 1},
        {"two combining marks stay", u"q\u0307\u0323", 3},
        {"lone high surrogate",
         u"a\xD800"
         u"b",
         3},
        {"lone low surrogate", u"\xDC00", 1},
        {"reversed pair is two", u"\xDC00\xD800", 2},
        {"exclusion lengthens: Devanagari qa", u"\u0958", 2},
        {"exclusion lengthens: musical note", u"\U0001D160", 3},
        {"CJK", u"\u65E5\u672C\u8A9E", 3},
        {"dots without a domain", u"Wait... what?!", 14},
        {"version number", u"version 2.0 is out", 18},
    };
    for (const LengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TweetText::tweetLength(c.text), c.expected);
    }
}

struct URLLengthCase {
    const char* name;
    std::u16string text;
    std::uint64_t http;
    std::uint64_t https;
    std::uint64_t expected;
};

// Every URL counts at the configured length, whatever its own length; the
// blank before it counts as well.
TEST(TweetLength, CountsURLsAtTheShortLinkLengths) {
    // Worked count for "two URLs": "a " is 2, the http URL 20, " b " 3 and the https URL 30,
    // giving 55. In "port and query", only "example.com" is a URL, and ":8080/path?q=1" adds 14
    // units of text.
    const URLLengthCase cases[] = {
        {"word, blank, http URL with path", u"abcd http://example.com/path/to/a/long/page", 23, 23, 28},
        {"http URL alone", u"http://example.com", 20, 30, 20},
        {"https uses the https length", u"abcd https://example.com/path", 20, 30, 35},
        {"upper-case HTTPS", u"HTTPS://EXAMPLE.COM", 20, 30, 30},
        {"without protocol uses the http length", u"abcd example.com", 20, 30, 25},
        {"two URLs", u"a http://x.com b https://y.org", 20, 30, 55},
        {"port and query without protocol: only the domain is a URL", u"example.com:8080/path?q=1", 23, 23,
         23 + 14},
        {"query without protocol is not part of the URL", u"example.com/path?q=1", 23, 23, 23 + 4},
        {"URL with port and query", u"http://example.com:8080/path?q=1", 23, 23, 23},
        {"trailing full stop stays text", u"see http://example.com/path.", 23, 23, 4 + 23 + 1},
        {"service short link", u"http://t.co/abc123", 19, 23, 19},
        {"one-label country-code domain is text", u"bit.ly", 23, 23, 6},
        {"short URL grows the count", u"a.co", 23, 23, 23},
        {"URL in decomposed text", u"cafe\u0301 http://example.com", 23, 23, 5 + 23},
        {"zero lengths", u"http://example.com x", 0, 0, 2},
    };
    for (const URLLengthCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TweetText::tweetLength(c.text, c.http, c.https), c.expected) << utf8(c.text);
    }
}

TEST(TweetLength, DefaultsToTwentyThree) {
    EXPECT_EQ(TweetText::tweetLength(u"abcd http://example.com/path"), 28u);
    EXPECT_EQ(TweetText::tweetLength(u"https://example.com"), 23u);
}

// In the second call, two http URLs at max - 1 plus one blank would wrap; the result stops at max
// instead. A length of max clamps the remaining count to the lowest int64_t.
TEST(TweetLength, SaturatesInsteadOfWrapping) {
    constexpr auto max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(TweetText::tweetLength(u"a http://example.com", max, max), max);
    EXPECT_EQ(TweetText::tweetLength(u"http://a.com http://b.com", max - 1, 0), max);
    EXPECT_EQ(TweetText::remainingCharacterCount(u"a http://example.com", max, max),
              std::numeric_limits<std::int64_t>::min());
}

TEST(RemainingCharacterCount, IsSignedAndGoesBelowZero) {
    EXPECT_EQ(TweetText::remainingCharacterCount(u""), 140);
    EXPECT_EQ(TweetText::remainingCharacterCount(std::u16string(140, u'a')), 0);
    EXPECT_EQ(TweetText::remainingCharacterCount(std::u16string(141, u'a')), -1);
    // 1000 CJK characters count as 1000, so 140 - 1000 = -860.
    EXPECT_EQ(TweetText::remainingCharacterCount(std::u16string(1000, u'\u4E2D')), -860);
    EXPECT_EQ(TweetText::remainingCharacterCount(u"abcd http://example.com/path"), 112);
    // With http at 150 and https at 23, the http URL alone leaves 140 - 150 = -10 and the https
    // one leaves 140 - 23 = 117.
    EXPECT_EQ(TweetText::remainingCharacterCount(u"http://example.com", 150, 23), -10);
    EXPECT_EQ(TweetText::remainingCharacterCount(u"https://example.com", 150, 23), 117);
}

}  // namespace
}  // namespace qf
