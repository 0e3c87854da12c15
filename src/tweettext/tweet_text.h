#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <unicode/regex.h>
#include <unicode/uniset.h>

#include "tweettext/tweet_text_entity.h"

namespace qf {

// Reads tweet text the way the service counts and links it: finds URLs,
// hashtags, cashtag symbols, mentions, list mentions and the replied screen
// name, and computes a tweet's length with every URL counted at the
// service's short-URL lengths.
//
// Every position and length is in UTF-16 code units of the text given; the
// tweet length counts code points after NFC normalisation. All operations are
// safe to call from any thread. Each extraction works within a fixed bound
// of regular-expression work: when a text makes it run out, the rest of the
// text yields no further entities of that kind. No text of up to 1,000
// UTF-16 units comes near the bound; only texts far beyond a tweet can.
class TweetText {
public:
    TweetText() = delete;

    static constexpr std::uint64_t defaultShortURLLength = 23;
    static constexpr std::int64_t maxTweetLength = 140;

    // tweetLength(text, 23, 23).
    static std::uint64_t tweetLength(std::u16string_view text);
    // The length the service counts: every URL at httpURLLength (or
    // httpsURLLength when it begins with "https"), plus the code points of
    // the rest of the NFC-normalised text. Saturates instead of wrapping.
    static std::uint64_t tweetLength(std::u16string_view text, std::uint64_t httpURLLength,
                                     std::uint64_t httpsURLLength);
    // 140 − tweetLength(text), negative when the text is too long.
    static std::int64_t remainingCharacterCount(std::u16string_view text);
    static std::int64_t remainingCharacterCount(std::u16string_view text, std::uint64_t httpURLLength,
                                                std::uint64_t httpsURLLength);

    // URLs, hashtags and symbols, then the mentions and lists that overlap
    // none of them, sorted by range.
    static std::vector<TweetTextEntity> entitiesInText(std::u16string_view text);
    static std::vector<TweetTextEntity> URLsInText(std::u16string_view text);
    // With checkingURLOverlap, hashtags inside the text's URLs are skipped.
    static std::vector<TweetTextEntity> hashtagsInText(std::u16string_view text, bool checkingURLOverlap);
    // Hashtags that overlap one of the given URL entities are skipped.
    static std::vector<TweetTextEntity> hashtagsInText(std::u16string_view text,
                                                       std::span<const TweetTextEntity> withURLEntities);
    static std::vector<TweetTextEntity> symbolsInText(std::u16string_view text, bool checkingURLOverlap);
    static std::vector<TweetTextEntity> symbolsInText(std::u16string_view text,
                                                      std::span<const TweetTextEntity> withURLEntities);
    static std::vector<TweetTextEntity> mentionsOrListsInText(std::u16string_view text);
    static std::vector<TweetTextEntity> mentionedScreenNamesInText(std::u16string_view text);
    // The name (without the at sign) of the mention that opens the text.
    static std::optional<TweetTextEntity> repliedScreenNameInText(std::u16string_view text);

    // The shared patterns, compiled case-insensitively on first use.
    static const icu::RegexPattern& simplifiedValidURLRegexp();
    static const icu::RegexPattern& URLRegexpForValidation();
    static const icu::RegexPattern& validASCIIDomainRegexp();
    static const icu::RegexPattern& invalidShortDomainRegexp();
    static const icu::RegexPattern& validSpecialShortDomainRegexp();
    static const icu::RegexPattern& validTCOURLRegexp();
    static const icu::RegexPattern& validHashtagRegexp();
    static const icu::RegexPattern& endHashtagRegexp();
    static const icu::RegexPattern& validSymbolRegexp();
    static const icu::RegexPattern& validMentionOrListRegexp();
    static const icu::RegexPattern& validReplyRegexp();
    static const icu::RegexPattern& endMentionRegexp();
    static const icu::RegexPattern& validDomainSucceedingCharRegexp();  // the endMentionRegexp pattern
    static const icu::UnicodeSet& invalidURLWithoutProtocolPrecedingCharSet();
    static const icu::UnicodeSet& validHashtagBoundaryCharacterSet();
};

}  // namespace qf
