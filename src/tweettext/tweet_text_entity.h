#pragma once

#include <compare>
#include <cstdint>
#include <string>

namespace qf {

// What a TweetTextEntity marks. The type is an open 64-bit value: values
// outside the named ones are kept as they are and have no display name.
enum class TweetTextEntityType : std::uint64_t {
    URL = 0,
    ScreenName = 1,
    Hashtag = 2,
    ListName = 3,
    Symbol = 4,
};

// A range of UTF-16 code units.
struct TweetTextRange {
    std::uint64_t location = 0;
    std::uint64_t length = 0;

    std::uint64_t end() const { return location + length; }
    // True when both ranges share at least one code unit.
    bool intersects(const TweetTextRange& other) const;
    friend bool operator==(const TweetTextRange&, const TweetTextRange&) = default;
};

// One URL, mention, hashtag, list name or symbol found in a text.
struct TweetTextEntity {
    TweetTextEntityType type = TweetTextEntityType::URL;
    TweetTextRange range;

    TweetTextEntity() = default;
    TweetTextEntity(TweetTextEntityType type, TweetTextRange range) : type(type), range(range) {}
    static TweetTextEntity entityWithType(TweetTextEntityType type, TweetTextRange range) {
        return TweetTextEntity(type, range);
    }

    // Orders by location, then by length; the type plays no part.
    std::weak_ordering compare(const TweetTextEntity& other) const;
    // "<TweetTextEntity: URL {0, 23}>"; an unnamed type prints "(null)".
    std::string description() const;

    friend bool operator==(const TweetTextEntity&, const TweetTextEntity&) = default;
};

// The display name of a type ("URL", "ScreenName", "Hashtag", "ListName",
// "Symbol"), or an empty view for any other value.
std::string_view displayName(TweetTextEntityType type);

}  // namespace qf
