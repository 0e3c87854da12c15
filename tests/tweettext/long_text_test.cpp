// Long texts are counted and searched within a fixed bound of work. These
// tests check the answers; the time per call is measured in
// bench/tweettext.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tweettext/tweet_text.h"
#include "tweettext/tweet_text_test_support.h"

namespace qf {
namespace {

using test::covered;
using test::repeat;

constexpr std::size_t kLong = 20000;

struct LongCase {
    const char* name;
    std::u16string text;
};

TEST(LongText, WorstCasesCountEveryCharacter) {
    const LongCase cases[] = {
        {"CJK", repeat(u"\u4E2D\u6587\u5B57", kLong)},
        {"CJK with a final full stop", repeat(u"\u4E2D", kLong - 1) + u"."},
        {"Latin without dots", repeat(u"a", kLong)},
        {"Latin words without dots", repeat(u"lorem ipsum ", kLong)},
        {"at signs", repeat(u"@", kLong)},
        {"number signs", repeat(u"#", kLong)},
        {"one-letter labels", repeat(u"a.", kLong)},
        {"underscored labels before a country code", repeat(u"a_", kLong - 3) + u".cc"},
        {"Cyrillic", repeat(u"\u0416", kLong)},
        {"emoji", repeat(u"\U0001F600", kLong)},
    };
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t codePoints = 0;
        for (const char16_t unit : c.text) {
            if ((unit & 0xFC00) != 0xDC00) {
                ++codePoints;
            }
        }
        EXPECT_EQ(TweetText::tweetLength(c.text), codePoints);
        EXPECT_EQ(TweetText::remainingCharacterCount(c.text), 140 - static_cast<std::int64_t>(codePoints));
        EXPECT_TRUE(TweetText::entitiesInText(c.text).empty());
    }
}

TEST(LongText, RunsOfTagCharacters) {
    std::u16string digits(u"#");
    digits += repeat(u"1", kLong - 1);
    EXPECT_TRUE(TweetText::hashtagsInText(digits, false).empty());
    std::u16string letters(u"#");
    letters += repeat(u"a", kLong - 1);
    EXPECT_EQ(TweetText::hashtagsInText(letters, false),
              (std::vector<TweetTextEntity>{{TweetTextEntityType::Hashtag, {0, kLong}}}));
    const std::u16string mentions = repeat(u"@a ", kLong);
    EXPECT_EQ(TweetText::mentionsOrListsInText(mentions).size(), (kLong + 2) / 3);
    const std::u16string symbols = repeat(u"$A ", kLong);
    EXPECT_EQ(TweetText::symbolsInText(symbols, false).size(), (kLong + 2) / 3);
}

// A long text of ordinary URLs is searched in full.
TEST(LongText, ManyURLsAreAllFound) {
    const std::u16string text = repeat(u"example.com ", std::size_t{12} * 1600);
    EXPECT_EQ(TweetText::URLsInText(text).size(), 1600u);
    EXPECT_EQ(TweetText::tweetLength(text, 10, 10), 1600u * 11);
}

// Hundreds of characters of dotted text that holds no URL (words, version
// numbers, abbreviations without blanks) leave the URLs after it found and
// counted short.
TEST(LongText, URLsAfterLongDottedTextAreFound) {
    for (const char16_t* piece : {u"ab.", u"v1.0.", u"ab.c.", u"a."}) {
        const std::u16string dotted = repeat(piece, 600);
        const std::u16string text = dotted + u" http://example.com/x and example.org";
        SCOPED_TRACE(test::utf8(piece));
        EXPECT_EQ(covered(text, TweetText::URLsInText(text)),
                  (std::vector<std::u16string>{u"http://example.com/x", u"example.org"}));
        EXPECT_EQ(TweetText::tweetLength(text), dotted.size() + 1 + 23 + 5 + 23);
    }
}

// When a search runs out of its bound, the rest of the text holds no URLs:
// the URL before the costly stretch counts, the one after it is plain text.
TEST(LongText, URLsAfterAnExhaustedSearchCountAsText) {
    const std::u16string before = u"http://example.com ";
    const std::u16string costly = repeat(u"a_", 18000) + u"a.cc ";
    const std::u16string after = u"http://example.org";
    const std::u16string text = before + costly + after;
    EXPECT_EQ(covered(text, TweetText::URLsInText(text)),
              (std::vector<std::u16string>{u"http://example.com"}));
    EXPECT_EQ(TweetText::tweetLength(text), 23 + 1 + costly.size() + after.size());
}

}  // namespace
}  // namespace qf
