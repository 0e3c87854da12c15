// The ASCII domain search skips what a plain search of the pattern would try
// in vain; it must find exactly what the plain search finds. Random texts of
// URL-like pieces, from a fixed seed, are searched both ways from every
// position, to the end of the text and to a few positions before it.
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "tweettext/ascii_domain_search.h"
#include "tweettext/bounded_matcher.h"
#include "tweettext/patterns.h"
#include "tweettext/tweet_text_test_support.h"

namespace qf::tweettext {
namespace {

TEST(ASCIIDomainSearch, FindsWhatAPlainSearchFinds) {
    std::mt19937 random(20170101);
    std::size_t domains = 0;
    for (int round = 0; round < 1500; ++round) {
        const std::u16string source = test::randomText(random, 14);
        const icu::UnicodeString text(source.data(), static_cast<int32_t>(source.size()));
        SearchBudget searchBudget;
        SearchBudget plainBudget;
        ASCIIDomainSearch search(text, searchBudget);
        BoundedMatcher plain(*patterns().validASCIIDomain, text, plainBudget);
        for (int32_t start = 0; start < text.length(); ++start) {
            for (int32_t limit = text.length(); limit > start && limit + 4 > text.length(); --limit) {
                const SearchResult expected = plain.find(start, limit);
                ASSERT_EQ(search.find(start, limit), expected)
                    << test::utf8(source) << " in [" << start << ", " << limit << ")";
                if (expected == SearchResult::found) {
                    ++domains;
                    ASSERT_EQ(search.start(), plain.start(0)) << test::utf8(source);
                    ASSERT_EQ(search.end(), plain.end(0)) << test::utf8(source);
                }
            }
        }
    }
    EXPECT_GT(domains, 1000u);  // the pieces do make domains
}

}  // namespace
}  // namespace qf::tweettext
