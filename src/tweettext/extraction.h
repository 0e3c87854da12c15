#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "tweettext/bounded_matcher.h"
#include "tweettext/tweet_text_entity.h"

// The extractors over ICU strings, shared by the public operations.
namespace qf::tweettext {

// A read-only ICU view of the text, or none when the text is longer than
// ICU's 32-bit offsets can address.
std::optional<icu::UnicodeString> icuView(std::u16string_view text);

// In text order, never overlapping. Each extraction works within a budget
// of its own.
std::vector<TweetTextEntity> urlsIn(const icu::UnicodeString& text, SearchBudget& budget);
std::vector<TweetTextEntity> hashtagsIn(const icu::UnicodeString& text, std::span<const TweetTextEntity> urls,
                                        SearchBudget& budget);
std::vector<TweetTextEntity> symbolsIn(const icu::UnicodeString& text, std::span<const TweetTextEntity> urls,
                                       SearchBudget& budget);
std::vector<TweetTextEntity> mentionsOrListsIn(const icu::UnicodeString& text, SearchBudget& budget);

}  // namespace qf::tweettext
