/*
 * Checks TweetTextEntity and TweetTextRange on their own: the description string, ordering and
 * intersection. It also checks that TweetText's shared patterns and character sets are built once
 * and give the same answers on every thread.
 */
#include <compare>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tweettext/tweet_text.h"

namespace qf {
namespace {

TEST(TweetTextEntity, DescriptionNamesTypeAndRange) {
    using enum TweetTextEntityType;
    EXPECT_EQ(TweetTextEntity(URL, {0, 23}).description(), "<TweetTextEntity: URL {0, 23}>");
    EXPECT_EQ(TweetTextEntity::entityWithType(ScreenName, {5, 4}).description(),
              "<TweetTextEntity: ScreenName {5, 4}>");
    EXPECT_EQ(TweetTextEntity(Hashtag, {1, 2}).description(), "<TweetTextEntity: Hashtag {1, 2}>");
    EXPECT_EQ(TweetTextEntity(ListName, {1, 2}).description(), "<TweetTextEntity: ListName {1, 2}>");
    EXPECT_EQ(TweetTextEntity(Symbol, {1, 2}).description(), "<TweetTextEntity: Symbol {1, 2}>");
    // A value outside the enumeration still gives a description, with "(null)" in place of the
    // type name.
    EXPECT_EQ(TweetTextEntity(static_cast<TweetTextEntityType>(7), {3, 0}).description(),
              "<TweetTextEntity: (null) {3, 0}>");
}

// The type plays no part in the order: entities with the same location and length compare
// equivalent, whatever their types.
TEST(TweetTextEntity, ComparesByLocationThenLength) {
    using enum TweetTextEntityType;
    const TweetTextEntity a(URL, {1, 5});
    EXPECT_EQ(a.compare(TweetTextEntity(Hashtag, {2, 1})), std::weak_ordering::less);
    EXPECT_EQ(a.compare(TweetTextEntity(Hashtag, {1, 6})), std::weak_ordering::less);
    EXPECT_EQ(a.compare(TweetTextEntity(Hashtag, {1, 4})), std::weak_ordering::greater);
    EXPECT_EQ(a.compare(TweetTextEntity(Symbol, {1, 5})), std::weak_ordering::equivalent);
}

// r covers units 5 to 9. {10, 3} starts just past its end and {0, 5} ends just before its start,
// so neither shares a unit. The empty {7, 0} lies inside r but holds no unit.
TEST(TweetTextRange, IntersectsOnlyWithSharedUnits) {
    const TweetTextRange r{5, 5};
    EXPECT_TRUE(r.intersects({9, 3}));
    EXPECT_TRUE(r.intersects({0, 6}));
    EXPECT_FALSE(r.intersects({10, 3}));
    EXPECT_FALSE(r.intersects({0, 5}));
    EXPECT_FALSE(r.intersects({7, 0}));
}

// The patterns are built once, whichever thread asks first, and every
// thread gets the same ones and the same answers.
TEST(TweetTextPatterns, SharedAcrossThreads) {
    // Five entities are expected from this text: the mention, the hashtag, the symbol, the http
    // URL and d.co.
    const std::u16string text = u"@a #b $C http://example.com/x d.co";
    constexpr int kThreads = 8;
    std::vector<const icu::RegexPattern*> patterns(kThreads);
    std::vector<std::vector<TweetTextEntity>> results(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // Each thread writes only its own slot of patterns and results, so the vectors need no
        // lock. Joining before reading makes the writes visible.
        threads.emplace_back([&, i] {
            patterns[static_cast<std::size_t>(i)] = &TweetText::simplifiedValidURLRegexp();
            for (int round = 0; round < 20; ++round) {
                results[static_cast<std::size_t>(i)] = TweetText::entitiesInText(text);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // Equal pointers show that every thread got the same pattern object, not merely equal ones.
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(patterns[static_cast<std::size_t>(i)], patterns[0]);
        EXPECT_EQ(results[static_cast<std::size_t>(i)], results[0]);
    }
    EXPECT_EQ(results[0].size(), 5u);
}

TEST(TweetTextPatterns, CharacterSets) {
    const icu::UnicodeSet& preceding = TweetText::invalidURLWithoutProtocolPrecedingCharSet();
    EXPECT_EQ(preceding.size(), 4);
    EXPECT_TRUE(preceding.contains(u'/'));
    const icu::UnicodeSet& boundary = TweetText::validHashtagBoundaryCharacterSet();
    EXPECT_TRUE(boundary.contains(u' '));
    EXPECT_TRUE(boundary.contains(u'#'));
    EXPECT_FALSE(boundary.contains(u'&'));
    EXPECT_FALSE(boundary.contains(u'_'));
    EXPECT_FALSE(boundary.contains(u'a'));
    EXPECT_FALSE(boundary.contains(0x0301));  // a combining mark is part of a word
    EXPECT_FALSE(boundary.contains(0x0664));  // Arabic-Indic digit four
}

}  // namespace
}  // namespace qf
