// The narrowed URL candidate search must find exactly what a plain search of
// the rest of the text finds. Random texts of URL-like pieces, from a fixed
// seed, are searched both ways from every position.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tweettext/bounded_matcher.h"
#include "tweettext/candidate_finder.h"
#include "tweettext/patterns.h"
#include "tweettext/tweet_text_test_support.h"

namespace qf::tweettext {
namespace {

const std::vector<std::u16string> kPieces = {
    u"a", u"b1", u"\u4E2D", u".", u".", u".", u"-", u"_", u"/", u":", u"http://", u"https://",
    u"HTTP://", u" ", u"@", u"(", u")", u"?", u"x=1", u"com", u"co", u"jp", u"#", u"$",
    u"\U0001F600", u"\u00E9", u"\u0416", u"8080", u"t.co/", u"\u3000", u"&", u"!",
    u"\u017F", u"\u212A", u"\xD800", u"\xDC00", u"example.com", u"www.", u",",
};

std::u16string randomText(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> count(1, 14);
    std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
    std::u16string text;
    for (std::size_t n = count(random); n > 0; --n) {
        text += kPieces[pick(random)];
    }
    return text;
}

TEST(CandidateFinder, FindsWhatAPlainSearchFinds) {
    std::mt19937 random(20161212);
    const icu::RegexPattern& pattern = *patterns().simplifiedValidURL;
    std::size_t candidates = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::u16string source = randomText(random);
        const icu::UnicodeString text(source.data(), static_cast<int32_t>(source.size()));
        SearchBudget narrowedBudget;
        SearchBudget plainBudget;
        BoundedMatcher narrowed(pattern, text, narrowedBudget);
        BoundedMatcher plain(pattern, text, plainBudget);
        CandidateFinder finder(text, narrowed);
        for (int32_t position = 0; position < text.length(); ++position) {
            const SearchResult expected =
                plain.find(position, text.length(), RangeBounds::withoutAnchoring);
            const SearchResult actual = finder.next(position);
            ASSERT_EQ(actual, expected) << test::utf8(source) << " from " << position;
            if (expected != SearchResult::found) {
                continue;
            }
            ++candidates;
            for (int32_t group = 0; group <= plain.groupCount(); ++group) {
                ASSERT_EQ(narrowed.start(group), plain.start(group))
                    << test::utf8(source) << " from " << position << ", group " << group;
                ASSERT_EQ(narrowed.end(group), plain.end(group))
                    << test::utf8(source) << " from " << position << ", group " << group;
            }
        }
    }
    EXPECT_GT(candidates, 1000u);  // the pieces do make URLs
}

}  // namespace
}  // namespace qf::tweettext
