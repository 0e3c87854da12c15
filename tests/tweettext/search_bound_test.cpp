// Every extraction works within a bound of regular-expression work
// (SearchBudget). The bound is there for texts far longer than a tweet: no
// text of up to 1,000 UTF-16 units may reach it. Generated texts are
// extracted within the bound and without one, and must give the same
// entities.
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tweettext/bounded_matcher.h"
#include "tweettext/extraction.h"
#include "tweettext/tweet_text_test_support.h"

namespace qf::tweettext {
namespace {

using test::repeat;

constexpr std::size_t kUnits = 1000;

using Extraction = std::function<std::vector<TweetTextEntity>(const icu::UnicodeString&, SearchBudget&)>;

const std::vector<std::pair<const char*, Extraction>>& extractions() {
    static const std::vector<std::pair<const char*, Extraction>> all = {
        {"URLs", urlsIn},
        {"hashtags",
         [](const icu::UnicodeString& text, SearchBudget& budget) { return hashtagsIn(text, {}, budget); }},
        {"symbols",
         [](const icu::UnicodeString& text, SearchBudget& budget) { return symbolsIn(text, {}, budget); }},
        {"mentions", mentionsOrListsIn},
    };
    return all;
}

void expectUnbounded(const std::u16string& source) {
    ASSERT_LE(source.size(), kUnits);
    const icu::UnicodeString text(false, source.data(), static_cast<int32_t>(source.size()));
    for (const auto& [name, extract] : extractions()) {
        SearchBudget bounded;
        SearchBudget unbounded = SearchBudget::unbounded();
        const std::vector<TweetTextEntity> found = extract(text, bounded);
        EXPECT_EQ(found, extract(text, unbounded)) << name << " in " << test::utf8(source);
        EXPECT_FALSE(bounded.exhausted()) << name << " in " << test::utf8(source);
    }
}

// Texts that cost the searches the most, at the full length: long dotted
// text that is no URL, labels joined by underscores (allowed inside a
// subdomain, not in the domain itself), URLs whose paths and queries reach
// to the end of the text, runs of tag characters.
const char16_t* const kCostlyPieces[] = {
    u"ab.",
    u"a.",
    u"1.2.3-rc.4.",
    u"e.g.",
    u"U.S.",
    u"1.",
    u"a.b-",
    u"a.b_",
    u"-.",
    u"\u4E2D.",
    u"a.\u4E2D",
    u"ab.c",
    u"a_",
    u"a-",
    u"a--",
    u"a_a.",
    u"_a.co",
    u"_ab.co",
    u"a_a.co",
    u"x.y_",
    u"a.co/(",
    u"a.com?",
    u"a.com?a=",
    u"a.co\u0416/",
    u"a.com\u4E2D",
    u"(a.co/",
    u"a.co/a(b(c)d)",
    u"a.co/((((",
    u"a.co/(a)",
    u"http://a",
    u"http://a.b",
    u"https://a.co/",
    u"#1",
    u"#a",
    u"@a",
    u"@a/b",
    u"$A ",
    u"RT@a ",
    u"\u017Fa.",
    u"a.\u212A",
};

TEST(SearchBound, ChangesNoResultOfCostlyTextsUpToAThousandUnits) {
    for (const char16_t* piece : kCostlyPieces) {
        SCOPED_TRACE(test::utf8(piece));
        expectUnbounded(repeat(piece, kUnits));
        expectUnbounded(repeat(piece, kUnits - 12) + u" example.com");
        expectUnbounded(u"http://example.com " + repeat(piece, kUnits - 19));
    }
    expectUnbounded(repeat(u"a_", kUnits - 3) + u".cc");
    expectUnbounded(repeat(u"a_", kUnits - 15) + u".cc example.com");
    expectUnbounded(repeat(u"a.", kUnits - 2) + u"cc");
}

TEST(SearchBound, ChangesNoResultOfRandomTextsUpToAThousandUnits) {
    std::mt19937 random(1000);
    for (int round = 0; round < 200; ++round) {
        std::u16string text = test::randomText(random, 400);
        text.resize(std::min(text.size(), kUnits));
        expectUnbounded(text);
    }
}

}  // namespace
}  // namespace qf::tweettext
