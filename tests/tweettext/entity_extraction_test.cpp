/*
 * Runs table tests over TweetText's extraction of hashtags, cashtags, mentions and lists, reply
 * names, and all entities together. Each case gives a text and the substrings its entities should
 * cover, in order. These are compared through covered(), and SCOPED_TRACE names the failing case.
 * Separate tests check that entities falling inside URLs are dropped, using either the URLs found
 * in the text or a given list of URL entities.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tweettext/tweet_text.h"
#include "tweettext/tweet_text_test_support.h"

namespace qf {
namespace {

using test::covered;
using test::utf8;

// found lists the covered substrings in the order returned; an empty list means nothing may be
// found.
struct EntityCase {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> found;
};

// The cases mark a hashtag's edges: it needs a non-digit character, may not follow a letter or
// '&', and is rejected outright when followed by another number sign, "://", a keycap mark or a
// variation selector.
TEST(HashtagsInText, Table) {
    const EntityCase cases[] = {
        {"simple", u"#hashtag", {u"#hashtag"}},
        {"in a sentence", u"I love #cats and #dogs.", {u"#cats", u"#dogs"}},
        {"digits only", u"#123", {}},
        {"letter and digits", u"#1a2", {u"#1a2"}},
        {"underscore", u"#ta_g", {u"#ta_g"}},
        {"fullwidth number sign", u"\uFF03tag", {u"\uFF03tag"}},
        {"Japanese", u"\u65E5\u672C #\u65E5\u672C\u8A9E", {u"#\u65E5\u672C\u8A9E"}},
        {"Devanagari with marks",
         u"#\u0939\u093F\u0928\u094D\u0926\u0940",
         {u"#\u0939\u093F\u0928\u094D\u0926\u0940"}},
        {"followed by a second number sign", u"#abc#def", {}},
        {"followed by ://", u"#tag://x", {}},
        {"keycap", u"#\u20E3", {}},
        {"emoji presentation", u"#\uFE0Ftag", {}},
        {"after a letter", u"a#tag", {}},
        {"after an ampersand", u"&#tag", {}},
        {"after punctuation", u"(#tag)", {u"#tag"}},
        {"lone number sign", u"# tag", {}},
    };
    for (const EntityCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + utf8(c.text));
        // With false, hashtags inside URLs are kept; the next test shows that true drops them.
        const auto tags = TweetText::hashtagsInText(c.text, false);
        EXPECT_EQ(covered(c.text, tags), c.found);
        for (const auto& e : tags) {
            EXPECT_EQ(e.type, TweetTextEntityType::Hashtag);
        }
    }
}

// Shows the three ways of excluding URLs: false keeps "#frag", true drops it as part of the text's
// own URL, and a given list decides instead of the text. Its range {0, 2} (location, length)
// overlaps "#tag", so only "#frag" survives.
TEST(HashtagsInText, SkipsThoseInsideURLs) {
    const std::u16string text = u"#tag http://example.com/#frag";
    EXPECT_EQ(covered(text, TweetText::hashtagsInText(text, false)),
              (std::vector<std::u16string>{u"#tag", u"#frag"}));
    EXPECT_EQ(covered(text, TweetText::hashtagsInText(text, true)), (std::vector<std::u16string>{u"#tag"}));
    const std::vector<TweetTextEntity> urls{TweetTextEntity(TweetTextEntityType::URL, {0, 2})};
    EXPECT_EQ(covered(text, TweetText::hashtagsInText(text, urls)), (std::vector<std::u16string>{u"#frag"}));
    // Empty text yields no entities even when URLs are searched for.
    EXPECT_TRUE(TweetText::hashtagsInText(u"", true).empty());
}

TEST(SymbolsInText, Table) {
    const EntityCase cases[] = {
        {"simple", u"$AAPL", {u"$AAPL"}},
        {"before a full stop", u"buy $TWTR.", {u"$TWTR"}},
        {"class suffix", u"$BRK.A up", {u"$BRK.A"}},
        {"underscore suffix", u"$RDS_A", {u"$RDS_A"}},
        {"lower case", u"$aapl", {u"$aapl"}},
        {"seven letters", u"$ABCDEFG", {}},
        {"after a letter", u"a$AAPL", {}},
        {"followed by digits", u"$AAPL123", {}},
        {"after an ideographic space", u"\u3000$AAPL", {u"$AAPL"}},
        {"two", u"$A $B", {u"$A", u"$B"}},
    };
    for (const EntityCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + utf8(c.text));
        const auto symbols = TweetText::symbolsInText(c.text, false);
        EXPECT_EQ(covered(c.text, symbols), c.found);
        for (const auto& e : symbols) {
            EXPECT_EQ(e.type, TweetTextEntityType::Symbol);
        }
    }
}

// With true, only the URL's own span is excluded, so "$AAPL" before it and "$B" after it both
// stay.
TEST(SymbolsInText, SkipsThoseInsideURLs) {
    const std::u16string text = u"$AAPL http://example.com/a $B";
    EXPECT_EQ(covered(text, TweetText::symbolsInText(text, true)),
              (std::vector<std::u16string>{u"$AAPL", u"$B"}));
    const std::u16string inPath = u"http://example.com/ $X";
    // {19, 3} spans " $X" (the space at 19, "$X" at 20–21), so the symbol lies inside this URL and
    // is dropped.
    const std::vector<TweetTextEntity> urls{TweetTextEntity(TweetTextEntityType::URL, {19, 3})};
    EXPECT_TRUE(TweetText::symbolsInText(inPath, urls).empty());
}

// types runs parallel to found, one entry for each expected entity.
struct MentionCase {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> found;
    std::vector<TweetTextEntityType> types;
};

// The cases show the bounds of a mention: a screen name keeps only its first twenty characters, a
// list slug must begin with a letter, and an "RT" prefix counts only when it starts the text or
// follows a blank.
TEST(MentionsOrListsInText, Table) {
    using enum TweetTextEntityType;
    const MentionCase cases[] = {
        {"simple", u"@user", {u"@user"}, {ScreenName}},
        {"in a sentence", u"hi @user!", {u"@user"}, {ScreenName}},
        {"fullwidth at sign", u"\uFF20user", {u"\uFF20user"}, {ScreenName}},
        {"after a letter", u"a@user", {}, {}},
        {"retweet prefix", u"RT@user", {u"@user"}, {ScreenName}},
        {"retweet prefix with colon", u"RT:@user", {u"@user"}, {ScreenName}},
        {"retweet prefix after a blank", u"x RT@user", {u"@user"}, {ScreenName}},
        {"retweet prefix glued to a word", u"xRT@user", {}, {}},
        {"followed by an at sign", u"@user@other", {}, {}},
        {"followed by ://", u"@user://", {}, {}},
        {"followed by an accented letter", u"@user\u00E9", {}, {}},
        {"rejected before an at sign", u"@a@b @c", {u"@c"}, {ScreenName}},
        // Resuming at the accented letter would let it open "@b".
        {"rejection resumes one character later", u"@a\u00E8@b @c", {u"@c"}, {ScreenName}},
        {"list", u"see @list/my-slug now", {u"@list/my-slug"}, {ListName}},
        {"slug must start with a letter", u"@user/1abc", {u"@user"}, {ScreenName}},
        {"name of twenty characters",
         u"@abcdefghijklmnopqrstuvwxyz",
         {u"@abcdefghijklmnopqrst"},
         {ScreenName}},
        {"several", u"@a, @b/c and @d", {u"@a", u"@b/c", u"@d"}, {ScreenName, ListName, ScreenName}},
    };
    for (const MentionCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + utf8(c.text));
        const auto mentions = TweetText::mentionsOrListsInText(c.text);
        EXPECT_EQ(covered(c.text, mentions), c.found);
        // Collects the entity types in result order so that the ScreenName/ListName split is
        // checked along with the text.
        std::vector<TweetTextEntityType> types;
        for (const auto& e : mentions) {
            types.push_back(e.type);
        }
        EXPECT_EQ(types, c.types);
    }
}

// "@b/list" is a list, so only the plain screen names remain.
TEST(MentionedScreenNamesInText, KeepsScreenNamesOnly) {
    const std::u16string text = u"@a @b/list @c";
    EXPECT_EQ(covered(text, TweetText::mentionedScreenNamesInText(text)),
              (std::vector<std::u16string>{u"@a", u"@c"}));
    EXPECT_TRUE(TweetText::mentionedScreenNamesInText(u"").empty());
}

TEST(RepliedScreenNameInText, Table) {
    struct Case {
        const char* name;
        std::u16string text;
        std::optional<TweetTextRange> range;
    };
    const Case cases[] = {
        {"at the start", u"@user hello", TweetTextRange{1, 4}},
        {"after blanks", u"  @user", TweetTextRange{3, 4}},
        {"after an ideographic space", u"\u3000\uFF20user", TweetTextRange{2, 4}},
        {"text before", u"hi @user", std::nullopt},
        {"followed by an at sign", u"@user@x", std::nullopt},
        {"at sign alone", u"@", std::nullopt},
        {"empty", u"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = TweetText::repliedScreenNameInText(c.text);
        // Presence is compared first so that the range is only read when a reply was found.
        ASSERT_EQ(reply.has_value(), c.range.has_value());
        if (reply) {
            EXPECT_EQ(reply->type, TweetTextEntityType::ScreenName);
            EXPECT_EQ(reply->range, *c.range);
        }
    }
}

// The "@user" inside the URL becomes part of the URL entity and not a mention, and the results
// come back in text order with mixed types.
TEST(EntitiesInText, DropsMentionsInsideURLsAndSorts) {
    using enum TweetTextEntityType;
    const std::u16string text = u"@bob http://example.com/@user #tag $AAPL @amy/list";
    const auto entities = TweetText::entitiesInText(text);
    EXPECT_EQ(covered(text, entities), (std::vector<std::u16string>{u"@bob", u"http://example.com/@user",
                                                                    u"#tag", u"$AAPL", u"@amy/list"}));
    std::vector<TweetTextEntityType> types;
    for (const auto& e : entities) {
        types.push_back(e.type);
    }
    EXPECT_EQ(types, (std::vector<TweetTextEntityType>{ScreenName, URL, Hashtag, Symbol, ListName}));
}

// A hashtag inside a URL's path is swallowed by the URL, while the separate "#a" stays.
TEST(EntitiesInText, SkipsHashtagsInsideURLs) {
    const std::u16string text = u"example.com/#x #a";
    const auto entities = TweetText::entitiesInText(text);
    EXPECT_EQ(covered(text, entities), (std::vector<std::u16string>{u"example.com/#x", u"#a"}));
    EXPECT_TRUE(TweetText::entitiesInText(u"").empty());
}

}  // namespace
}  // namespace qf
