#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "tweettext/tweet_text_entity.h"

namespace qf::test {

// `piece` repeated and cut to `length` UTF-16 units.
inline std::u16string repeat(std::u16string_view piece, std::size_t length) {
    std::u16string text;
    while (text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

inline std::string utf8(std::u16string_view text) {
    std::string out;
    icu::UnicodeString(text.data(), static_cast<int32_t>(text.size())).toUTF8String(out);
    return out;
}

// The text each entity covers, in order.
inline std::vector<std::u16string> covered(std::u16string_view text,
                                           const std::vector<TweetTextEntity>& entities) {
    std::vector<std::u16string> out;
    out.reserve(entities.size());
    for (const TweetTextEntity& e : entities) {
        out.emplace_back(text.substr(e.range.location, e.range.length));
    }
    return out;
}

inline std::vector<std::string> coveredUtf8(std::u16string_view text,
                                            const std::vector<TweetTextEntity>& entities) {
    std::vector<std::string> out;
    for (const std::u16string& part : covered(text, entities)) {
        out.push_back(utf8(part));
    }
    return out;
}

}  // namespace qf::test
