/*
 * Helpers shared by the text tests. They build long or random UTF-16 texts from pieces, convert
 * texts to UTF-8 for failure messages, and cut out the text that each extracted entity covers.
 */
#pragma once

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <unicode/unistr.h>

#include "tweettext/tweet_text_entity.h"

namespace qf::test {

// `piece` repeated and cut to `length` UTF-16 units.
inline std::u16string repeat(std::u16string_view piece, std::size_t length) {
    // The last piece may be cut part way: repeat(u"ab.", 7) gives "ab.ab.a". A cut can also split
    // a surrogate pair, leaving a lone high surrogate at the end.
    std::u16string text;
    while (text.size() < length) {
        text += piece;
    }
    text.resize(length);
    return text;
}

// Pieces of URLs, tags and mentions, and characters the patterns treat
// specially (case variants of ASCII letters, lone surrogates, wide spaces).
inline const std::vector<std::u16string>& textPieces() {
    // "." appears three times, so random texts hold dots three times as often as any other single
    // piece.
    static const std::vector<std::u16string> pieces = {
        u"a",          u"b1",     u"\u4E2D",  u".",        u".",           u".",      u"-", u"_",
        u"/",          u":",      u"http://", u"https://", u"HTTP://",     u" ",      u"@", u"(",
        u")",          u"?",      u"x=1",     u"com",      u"co",          u"jp",     u"#", u"$",
        u"\U0001F600", u"\u00E9", u"\u0416",  u"8080",     u"t.co/",       u"\u3000", u"&", u"!",
        u"\u017F",     u"\u212A", u"\xD800",  u"\xDC00",   u"example.com", u"www.",   u",",
    };
    return pieces;
}

// Up to `maxPieces` random pieces of textPieces().
inline std::u16string randomText(std::mt19937& random, std::size_t maxPieces) {
    // At least one piece is always drawn. The same seed in the caller's engine gives the same text
    // again.
    std::uniform_int_distribution<std::size_t> count(1, maxPieces);
    std::uniform_int_distribution<std::size_t> pick(0, textPieces().size() - 1);
    std::u16string text;
    for (std::size_t n = count(random); n > 0; --n) {
        text += textPieces()[pick(random)];
    }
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
        // Ranges are UTF-16 offsets, the same units as the text, so substr cuts out exactly the
        // entity.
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
