// Hashtags, symbols, mentions, lists, the replied name and all entities.
#include <algorithm>
#include <compare>
#include <limits>

#include "tweettext/bounded_matcher.h"
#include "tweettext/extraction.h"
#include "tweettext/patterns.h"
#include "tweettext/tweet_text.h"

namespace qf::tweettext {
namespace {

// Turns half-open [start, end) offsets into a location and length; for example, start 4 and end 9
// give {4, 5}. The caller must pass end >= start.
TweetTextRange rangeOf(int32_t start, int32_t end) {
    return {static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start)};
}

// A linear scan that is true as soon as one entity's range intersects the given range.
bool overlapsAny(const TweetTextRange& range, std::span<const TweetTextEntity> entities) {
    return std::any_of(entities.begin(), entities.end(),
                       [&](const TweetTextEntity& e) { return e.range.intersects(range); });
}

// Hashtags and symbols: group 1 of each match, unless it overlaps a URL or,
// when an end pattern is given, that pattern matches right after it.
std::vector<TweetTextEntity> taggedIn(const icu::UnicodeString& text, std::span<const TweetTextEntity> urls,
                                      const icu::RegexPattern& pattern, const icu::RegexPattern* endPattern,
                                      TweetTextEntityType type, SearchBudget& budget) {
    std::vector<TweetTextEntity> result;
    const int32_t length = text.length();
    // An empty text cannot match, so no matcher is built for it.
    if (length == 0) {
        return result;
    }
    BoundedMatcher matcher(pattern, text, budget);
    // The end matcher draws on the same budget as the main matcher, so both searches together stay
    // within one limit.
    std::optional<BoundedMatcher> endMatcher;
    if (endPattern) {
        endMatcher.emplace(*endPattern, text, budget);
    }
    int32_t position = 0;
    while (position < length) {
        // Either a miss or an exhausted budget ends the loop, and the tags already collected are
        // returned.
        if (matcher.find(position, length, RangeBounds::withoutAnchoring) != SearchResult::found) {
            break;
        }
        const TweetTextRange tag = rangeOf(matcher.start(1), matcher.end(1));
        // The next search starts after the whole match, not just group 1, even when this tag is
        // then skipped.
        position = matcher.end(0);
        if (overlapsAny(tag, urls)) {
            continue;
        }
        if (endMatcher) {
            const int32_t tagEnd = matcher.end(1);
            // When the tag ends the text, nothing can follow it, so the end pattern is not
            // consulted.
            if (tagEnd < length) {
                const SearchResult end = endMatcher->find(tagEnd, length);
                // An exhausted budget stops the whole extraction rather than accepting an
                // unchecked tag.
                if (end == SearchResult::exhausted) {
                    break;
                }
                if (end == SearchResult::found) {
                    continue;
                }
            }
        }
        result.emplace_back(type, tag);
    }
    return result;
}

}  // namespace

// ICU offsets are int32_t, so longer input gets no view and callers fall back to an empty result
// or their own counting.
std::optional<icu::UnicodeString> icuView(std::u16string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max())) {
        return std::nullopt;
    }
    // A read-only alias: no copy is made.
    return icu::UnicodeString(false, text.data(), static_cast<int32_t>(text.size()));
}

std::vector<TweetTextEntity> hashtagsIn(const icu::UnicodeString& text, std::span<const TweetTextEntity> urls,
                                        SearchBudget& budget) {
    const Patterns& p = patterns();
    return taggedIn(text, urls, *p.validHashtag, p.endHashtag.get(), TweetTextEntityType::Hashtag, budget);
}

std::vector<TweetTextEntity> symbolsIn(const icu::UnicodeString& text, std::span<const TweetTextEntity> urls,
                                       SearchBudget& budget) {
    // Symbols have no end pattern, so only URL overlap can reject them.
    return taggedIn(text, urls, *patterns().validSymbol, nullptr, TweetTextEntityType::Symbol, budget);
}

std::vector<TweetTextEntity> mentionsOrListsIn(const icu::UnicodeString& text, SearchBudget& budget) {
    std::vector<TweetTextEntity> result;
    const int32_t length = text.length();
    if (length == 0) {
        return result;
    }
    const Patterns& p = patterns();
    BoundedMatcher matcher(*p.validMentionOrList, text, budget);
    BoundedMatcher endMatcher(*p.endMention, text, budget);
    // Group numbers in validMentionOrList: 1 is the preceding context, 2 the at sign, 3 the name
    // and 4 the optional "/list" part.
    constexpr int32_t kAtSign = 2, kName = 3, kList = 4;
    int32_t position = 0;
    while (position < length) {
        if (matcher.find(position, length, RangeBounds::withoutAnchoring) != SearchResult::found) {
            break;
        }
        const int32_t end = matcher.end(0);
        const SearchResult rejected = endMatcher.find(end, length);
        if (rejected == SearchResult::exhausted) {
            break;
        }
        if (rejected == SearchResult::found) {
            // Skips one unit past the rejecting character; in "@alice@bob" the match ends at 6,
            // "@" is found there, and the next search starts at 7, so neither name is returned.
            position = end + 1;
            continue;
        }
        // The range starts at the at sign and includes it; "@a/b" gives a ListName of length 4,
        // while "@a" gives a ScreenName of length 2.
        if (matcher.matched(kList)) {
            result.emplace_back(TweetTextEntityType::ListName,
                                rangeOf(matcher.start(kAtSign), matcher.end(kList)));
        } else {
            result.emplace_back(TweetTextEntityType::ScreenName,
                                rangeOf(matcher.start(kAtSign), matcher.end(kName)));
        }
        position = end;
    }
    return result;
}

}  // namespace qf::tweettext

namespace qf {

using namespace tweettext;

namespace {

// An extraction within a budget of its own.
template <typename Extract, typename... Args>
std::vector<TweetTextEntity> bounded(Extract extract, const icu::UnicodeString& text, const Args&... args) {
    // A fresh budget per call, so a costly extraction cannot use up the search allowance of the
    // extractions that follow it.
    SearchBudget budget;
    return extract(text, args..., budget);
}

// Hashtags and cashtags: entities that give way to the URLs they overlap.
using BesideURLs = std::vector<TweetTextEntity> (*)(const icu::UnicodeString& text,
                                                    std::span<const TweetTextEntity> urls,
                                                    SearchBudget& budget);

std::vector<TweetTextEntity> extractBesideOwnURLs(std::u16string_view text, bool checkingURLOverlap,
                                                  BesideURLs extract) {
    const auto view = icuView(text);
    // Oversized or empty text yields nothing, and no URL search is run for it.
    if (!view || view->isEmpty()) {
        return {};
    }
    const std::vector<TweetTextEntity> urls =
        checkingURLOverlap ? bounded(urlsIn, *view) : std::vector<TweetTextEntity>{};
    return bounded(extract, *view, std::span(urls));
}

std::vector<TweetTextEntity> extractBeside(std::u16string_view text, std::span<const TweetTextEntity> urls,
                                           BesideURLs extract) {
    const auto view = icuView(text);
    // The extractor itself returns early on empty text, so only the oversize case is handled here.
    return view ? bounded(extract, *view, urls) : std::vector<TweetTextEntity>{};
}

}  // namespace

std::vector<TweetTextEntity> TweetText::URLsInText(std::u16string_view text) {
    const auto view = icuView(text);
    return view ? bounded(urlsIn, *view) : std::vector<TweetTextEntity>{};
}

std::vector<TweetTextEntity> TweetText::hashtagsInText(std::u16string_view text, bool checkingURLOverlap) {
    return extractBesideOwnURLs(text, checkingURLOverlap, hashtagsIn);
}

std::vector<TweetTextEntity> TweetText::hashtagsInText(std::u16string_view text,
                                                       std::span<const TweetTextEntity> withURLEntities) {
    return extractBeside(text, withURLEntities, hashtagsIn);
}

std::vector<TweetTextEntity> TweetText::symbolsInText(std::u16string_view text, bool checkingURLOverlap) {
    return extractBesideOwnURLs(text, checkingURLOverlap, symbolsIn);
}

std::vector<TweetTextEntity> TweetText::symbolsInText(std::u16string_view text,
                                                      std::span<const TweetTextEntity> withURLEntities) {
    return extractBeside(text, withURLEntities, symbolsIn);
}

std::vector<TweetTextEntity> TweetText::mentionsOrListsInText(std::u16string_view text) {
    const auto view = icuView(text);
    return view ? bounded(mentionsOrListsIn, *view) : std::vector<TweetTextEntity>{};
}

std::vector<TweetTextEntity> TweetText::mentionedScreenNamesInText(std::u16string_view text) {
    std::vector<TweetTextEntity> names = mentionsOrListsInText(text);
    // Keeps only ScreenName entries, dropping the ListName matches that the shared pattern also
    // finds.
    std::erase_if(names, [](const TweetTextEntity& e) { return e.type != TweetTextEntityType::ScreenName; });
    return names;
}

std::optional<TweetTextEntity> TweetText::repliedScreenNameInText(std::u16string_view text) {
    const auto view = icuView(text);
    if (!view || view->isEmpty()) {
        return std::nullopt;
    }
    const int32_t length = view->length();
    const Patterns& p = patterns();
    SearchBudget budget;
    BoundedMatcher reply(*p.validReply, *view, budget);
    // lookingAt requires the reply to begin at offset 0; only leading spaces may come before the
    // at sign.
    if (reply.lookingAt(0, length, RangeBounds::withoutAnchoring) != SearchResult::found) {
        return std::nullopt;
    }
    const int32_t nameEnd = reply.end(1);
    BoundedMatcher endMatcher(*p.endMention, *view, budget);
    // Both a match and an exhausted budget reject the reply, so a name is returned only when the
    // check completed and found nothing.
    if (endMatcher.find(nameEnd, length) != SearchResult::notFound) {
        return std::nullopt;
    }
    // Unlike mentionsOrListsIn, this range covers group 1 only, the name without its at sign.
    return TweetTextEntity(TweetTextEntityType::ScreenName, rangeOf(reply.start(1), nameEnd));
}

std::vector<TweetTextEntity> TweetText::entitiesInText(std::u16string_view text) {
    const auto view = icuView(text);
    if (!view || view->isEmpty()) {
        return {};
    }
    std::vector<TweetTextEntity> entities = bounded(urlsIn, *view);
    // A separate copy, because entities grows below while the hashtag and symbol searches still
    // read the URL list through a span.
    const std::vector<TweetTextEntity> urls = entities;
    const std::vector<TweetTextEntity> hashtags = bounded(hashtagsIn, *view, std::span(urls));
    const std::vector<TweetTextEntity> symbols = bounded(symbolsIn, *view, std::span(urls));
    entities.insert(entities.end(), hashtags.begin(), hashtags.end());
    entities.insert(entities.end(), symbols.begin(), symbols.end());
    // Mentions are checked against the URLs, hashtags and symbols only; the mentions share one
    // extraction and are not checked against each other.
    const std::size_t collected = entities.size();
    for (const TweetTextEntity& mention : bounded(mentionsOrListsIn, *view)) {
        // The span is rebuilt on each iteration, so a reallocation caused by push_back never
        // leaves it pointing at freed storage.
        if (!overlapsAny(mention.range, std::span(entities.data(), collected))) {
            entities.push_back(mention);
        }
    }
    // A stable sort keeps entities that compare equal in insertion order: URLs, hashtags, symbols,
    // then mentions.
    std::stable_sort(
        entities.begin(), entities.end(),
        [](const TweetTextEntity& a, const TweetTextEntity& b) { return std::is_lt(a.compare(b)); });
    return entities;
}

}  // namespace qf
