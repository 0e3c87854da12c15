// The narrowed URL candidate search must find exactly what a plain search of
// the rest of the text finds. Random texts of URL-like pieces, from a fixed
// seed, are searched both ways from every position.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tweettext/bounded_matcher.h"
#include "tweettext/candidate_finder.h"
#include "tweettext/extraction.h"
#include "tweettext/patterns.h"
#include "tweettext/tweet_text_test_support.h"

namespace qf::tweettext {
namespace {

TEST(CandidateFinder, FindsWhatAPlainSearchFinds) {
    std::mt19937 random(20161212);
    const icu::RegexPattern& pattern = *patterns().simplifiedValidURL;
    std::size_t candidates = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::u16string source = test::randomText(random, 14);
        const icu::UnicodeString text(source.data(), static_cast<int32_t>(source.size()));
        SearchBudget finderBudget;
        SearchBudget plainBudget;
        BoundedMatcher plain(pattern, text, plainBudget);
        CandidateFinder finder(text, finderBudget);
        for (int32_t position = 0; position < text.length(); ++position) {
            const SearchResult expected = plain.find(position, text.length(), RangeBounds::withoutAnchoring);
            const SearchResult actual = finder.next(position);
            ASSERT_EQ(actual, expected) << test::utf8(source) << " from " << position;
            if (expected != SearchResult::found) {
                continue;
            }
            ++candidates;
            ASSERT_EQ(finder.hasPath(), plain.start(candidate::kPath) >= 0);
            ASSERT_EQ(finder.matchPath(), SearchResult::found);
            ASSERT_EQ(finder.end(candidate::kPath), plain.end(candidate::kPath));
            ASSERT_EQ(finder.matchPathAndQuery(), SearchResult::found);
            for (int32_t group = 0; group <= plain.groupCount(); ++group) {
                ASSERT_EQ(finder.start(group), plain.start(group))
                    << test::utf8(source) << " from " << position << ", group " << group;
                ASSERT_EQ(finder.end(group), plain.end(group))
                    << test::utf8(source) << " from " << position << ", group " << group;
            }
        }
    }
    EXPECT_GT(candidates, 1000u);  // the pieces do make URLs
}

// URLs that follow one another closely, each with a path or query that
// reaches on over the next ones. However the extraction resumes, the finder
// reads each code unit of the text a few times at most, and so do the path
// and query matches it asks of ICU.
TEST(CandidateFinder, ReadsEachCodeUnitAFewTimesAtMost) {
    constexpr std::size_t kLength = 20000;
    const char16_t* const pieces[] = {
        u"a.co/(", u"a.com?",           u"a.com?a=",     u"a.co\u0416/", u"a.com\u4E2D", u"a.co/a(b)",
        u"(a.co/", u"http://a.co/b?c=", u"example.com ", u"ab.",         u"1.2.3-rc.4 ", u"_a.co",
    };
    for (const char16_t* piece : pieces) {
        const std::u16string source = test::repeat(piece, kLength);
        const icu::UnicodeString text(false, source.data(), static_cast<int32_t>(source.size()));
        SearchBudget budget;
        urlsIn(text, budget);
        EXPECT_LE(budget.unitsRead(), static_cast<int64_t>(4 * kLength)) << test::utf8(piece);
    }
}

}  // namespace
}  // namespace qf::tweettext
