/*
 * Implements the overlap test, the ordering and the printed form of entities. compare and
 * intersects look only at ranges and ignore the type, while description joins displayName with the
 * range's location and length.
 */
#include "tweettext/tweet_text_entity.h"

#include <algorithm>

namespace qf {

bool TweetTextRange::intersects(const TweetTextRange& other) const {
    // Overlap is the span from the later start to the earlier end. For example, {2,3} and {4,5}
    // give start 4 and stop 5, so they intersect, while {2,2} and {4,1} give stop 4, not above 4,
    // so they don't. An empty range never intersects anything.
    const std::uint64_t start = std::max(location, other.location);
    const std::uint64_t stop = std::min(end(), other.end());
    return stop > start;
}

std::weak_ordering TweetTextEntity::compare(const TweetTextEntity& other) const {
    if (range.location != other.range.location) {
        return range.location < other.range.location ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    if (range.length != other.range.length) {
        return range.length < other.range.length ? std::weak_ordering::less : std::weak_ordering::greater;
    }
    return std::weak_ordering::equivalent;
}

std::string_view displayName(TweetTextEntityType type) {
    switch (type) {
    case TweetTextEntityType::URL: return "URL";
    case TweetTextEntityType::ScreenName: return "ScreenName";
    case TweetTextEntityType::Hashtag: return "Hashtag";
    case TweetTextEntityType::ListName: return "ListName";
    case TweetTextEntityType::Symbol: return "Symbol";
    }
    // Reached only for values outside the named cases, which the open enum allows.
    return {};
}

std::string TweetTextEntity::description() const {
    const std::string_view name = displayName(type);
    std::string text = "<TweetTextEntity: ";
    text += name.empty() ? std::string_view("(null)") : name;
    text += " {" + std::to_string(range.location) + ", " + std::to_string(range.length) + "}>";
    return text;
}

}  // namespace qf
