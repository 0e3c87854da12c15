/*
 * Table tests for TweetText::URLsInText: each case gives a text and the exact substrings it should
 * yield, in order. They pin down where URLs with and without a protocol begin and end, and which
 * top-level domains and country codes count. They also cover how parentheses and trailing
 * punctuation are cut, the service's short links, and that ranges are UTF-16 offsets.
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

struct URLCase {
    const char* name;
    std::u16string text;
    std::vector<std::u16string> urls;
};

// Compares the covered substrings rather than the raw ranges, so a failure prints the text found.
// Each entity must also carry the URL type.
void expectURLs(const std::vector<URLCase>& cases) {
    for (const URLCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + utf8(c.text));
        const std::vector<TweetTextEntity> entities = TweetText::URLsInText(c.text);
        EXPECT_EQ(covered(c.text, entities), c.urls);
        for (const TweetTextEntity& e : entities) {
            EXPECT_EQ(e.type, TweetTextEntityType::URL);
        }
    }
}

// With a protocol, the path and query stay in the URL and trailing punctuation is left out.
// Balanced parentheses stay, while an unmatched closing one ends the URL. An unknown top-level
// domain, or letters glued to either end, give no URL.
TEST(URLsInText, WithProtocol) {
    expectURLs({
        {"plain http", u"http://example.com", {u"http://example.com"}},
        {"https with path and query",
         u"go to https://example.com/a/b?x=1&y=2 now",
         {u"https://example.com/a/b?x=1&y=2"}},
        {"upper case", u"HTTP://EXAMPLE.COM/A", {u"HTTP://EXAMPLE.COM/A"}},
        {"port, path and query", u"http://example.com:8080/path?q=1", {u"http://example.com:8080/path?q=1"}},
        {"subdomains", u"http://a.b-c.d_e.example.co.uk/", {u"http://a.b-c.d_e.example.co.uk/"}},
        {"trailing full stop", u"see http://example.com/path.", {u"http://example.com/path"}},
        {"trailing comma", u"http://example.com/a, then", {u"http://example.com/a"}},
        {"trailing bang after query", u"http://example.com/?x=1!", {u"http://example.com/?x=1"}},
        {"in parentheses", u"(see http://example.com/foo)", {u"http://example.com/foo"}},
        {"balanced parentheses in path",
         u"http://en.wikipedia.org/wiki/Foo_(bar) x",
         {u"http://en.wikipedia.org/wiki/Foo_(bar)"}},
        {"nested parentheses in path", u"http://example.com/a_((b)) x", {u"http://example.com/a_((b))"}},
        {"IDN label", u"http://\u4F8B\u3048.jp", {u"http://\u4F8B\u3048.jp"}},
        {"IDN top-level domain",
         u"http://example.\u307F\u3093\u306A",
         {u"http://example.\u307F\u3093\u306A"}},
        {"punycode label", u"http://xn--fsqu00a.com/x", {u"http://xn--fsqu00a.com/x"}},
        {"punycode subdomain", u"http://xn--fsqu00a.example.jp", {u"http://xn--fsqu00a.example.jp"}},
        {"one-label country-code domain", u"http://bit.ly", {u"http://bit.ly"}},
        {"unknown top-level domain", u"http://example.notatld", {}},
        {"domain ending in text", u"http://example.com\u4E2D\u6587", {}},
        {"two URLs", u"http://a.com and https://b.org", {u"http://a.com", u"https://b.org"}},
        {"protocol glued to a word", u"xhttp://example.com", {}},
    });
}

// Without a protocol the match is stricter. The query and anything after a port are dropped, and
// one label under a country code needs a path, though co and tv are linked as plain domains. The
// match stops at the last ASCII character. A hyphen, underscore, full stop, slash, at sign or
// dollar sign just before it, or an at sign after it, rules it out. The longer domain "community"
// is taken over "com".
TEST(URLsInText, WithoutProtocol) {
    expectURLs({
        {"domain", u"example.com", {u"example.com"}},
        {"domain with path", u"visit example.com/path/x", {u"example.com/path/x"}},
        {"query is left out", u"example.com/path?q=1", {u"example.com/path"}},
        {"port, path and query leave the domain", u"example.com:8080/path?q=1", {u"example.com"}},
        {"one label under a country code", u"bit.ly", {}},
        {"one label under a country code with path", u"bit.ly/abc", {u"bit.ly/abc"}},
        {"co is linked", u"example.co", {u"example.co"}},
        {"tv is linked", u"example.tv", {u"example.tv"}},
        {"two labels under a country code", u"www.bit.ly", {u"www.bit.ly"}},
        {"second-level country domain", u"example.co.jp", {u"example.co.jp"}},
        {"upper case", u"EXAMPLE.COM", {u"EXAMPLE.COM"}},
        {"punycode domain", u"xn--abc.com", {u"xn--abc.com"}},
        {"cut to its ASCII part", u"example.com\u4E2D\u6587", {u"example.com"}},
        {"unknown top-level domain", u"example.notatld", {}},
        {"after a hyphen", u"x -example.com", {}},
        {"after an underscore", u"_example.com", {}},
        {"after a full stop", u".example.com", {}},
        {"after a slash", u"a /example.com", {}},
        {"after an at sign", u"@example.com", {}},
        {"e-mail address", u"user@example.com", {}},
        {"after a dollar sign", u"$example.com", {}},
        {"followed by an at sign", u"example.com@x", {}},
        {"longest listed domain wins", u"example.community", {u"example.community"}},
        {"several", u"a.com b.org, c.net", {u"a.com", u"b.org", u"c.net"}},
        {"IDN without protocol", u"\u4F8B\u3048.jp", {}},
        {"version number", u"version 2.0", {}},
    });
}

// Some countries' domains are registered only below second-level names
// ("co.za"), under wildcards ("com.np" below every name of "np") or as
// exceptions to a wildcard ("www.ck"); their codes are top-level domains all
// the same.
TEST(URLsInText, CountryCodesOnlyRegisteredBelowTheTopLevel) {
    expectURLs({
        {"second-level name", u"see http://www.example.co.za/page now", {u"http://www.example.co.za/page"}},
        {"second-level name without protocol", u"example.co.za", {u"example.co.za"}},
        {"below a wildcard", u"https://example.com.np", {u"https://example.com.np"}},
        {"below a wildcard without protocol", u"example.com.np/x", {u"example.com.np/x"}},
        {"exception to a wildcard", u"http://www.ck", {u"http://www.ck"}},
        {"exception to a wildcard, one label and no path", u"www.ck", {}},
    });
    // Each of these codes is checked directly under a domain. The long path shows that the whole
    // URL, path included, still counts at the default 23.
    for (const char16_t* code : {u"bd", u"ck", u"er", u"fk", u"jm", u"kh", u"mm", u"np", u"pg", u"za"}) {
        const std::u16string url = u"http://example.com." + std::u16string(code);
        SCOPED_TRACE(utf8(url));
        EXPECT_EQ(covered(url + u" x", TweetText::URLsInText(url + u" x")), std::vector<std::u16string>{url});
        EXPECT_EQ(TweetText::tweetLength(url + u"/a/long/path/that/counts/short"), 23u);
    }
}

// The service's own short links take the length of the short-link match,
// and only when it starts the URL.
TEST(URLsInText, ServiceShortLinks) {
    // "more path after the code" shows the short link ending at the full stop, although text
    // follows it. Inside another URL's path or query, the short link is part of that longer URL.
    expectURLs({
        {"short link", u"see https://t.co/abc123 now", {u"https://t.co/abc123"}},
        {"more path after the code", u"https://t.co/abc.def", {u"https://t.co/abc"}},
        {"short link inside another URL's query",
         u"http://example.com/x?u=http://t.co/abc",
         {u"http://example.com/x?u=http://t.co/abc"}},
        {"short link inside another URL's path",
         u"http://example.com/http://t.co/abc12",
         {u"http://example.com/http://t.co/abc12"}},
    });
}

TEST(URLsInText, RangesAreUTF16Offsets) {
    const std::u16string text = u"\U0001F600 http://example.com \U0001F600";
    const auto urls = TweetText::URLsInText(text);
    ASSERT_EQ(urls.size(), 1u);
    EXPECT_EQ(urls[0].range, (TweetTextRange{3, 18}));
}

TEST(URLsInText, EmptyAndDotlessTexts) {
    EXPECT_TRUE(TweetText::URLsInText(u"").empty());
    EXPECT_TRUE(TweetText::URLsInText(u"no links here at all").empty());
}

}  // namespace
}  // namespace qf
