#include "tweettext/ascii_domain_search.h"

namespace qf::tweettext {

ASCIIDomainSearch::ASCIIDomainSearch(const icu::UnicodeString& text, SearchBudget& budget)
    : text_(text), p_(patterns()), matcher_(*p_.validASCIIDomain, text, budget) {}

// The pattern has no anchors and looks no further than the range's end, so
// a match that begins at `at` is the same whether the range begins there or
// before.
SearchResult ASCIIDomainSearch::find(int32_t start, int32_t limit) {
    int32_t at = start;
    while (at < limit) {
        if (!p_.asciiLabelStartChars.contains(text_[at])) {
            ++at;
            continue;
        }
        const SearchResult result = matcher_.lookingAt(at, limit);
        if (result != SearchResult::notFound) {
            return result;
        }
        at = chainEnd(at, limit);
    }
    return SearchResult::notFound;
}

// The end of the chain of labels that begins at `start` (a letter or
// digit): labels of label characters, each beginning with a letter or
// digit, joined by single dots.
int32_t ASCIIDomainSearch::chainEnd(int32_t start, int32_t limit) const {
    int32_t end = start + 1;
    while (end < limit) {
        if (p_.asciiLabelChars.contains(text_[end])) {
            ++end;
        } else if (text_[end] == u'.' && end + 1 < limit &&
                   p_.asciiLabelStartChars.contains(text_[end + 1])) {
            end += 2;
        } else {
            break;
        }
    }
    return end;
}

}  // namespace qf::tweettext
