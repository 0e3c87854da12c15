#pragma once

#include <unicode/unistr.h>

#include "tweettext/bounded_matcher.h"
#include "tweettext/patterns.h"

namespace qf::tweettext {

// Searches validASCIIDomain the way an unanchored search of a range does,
// in time linear in the range. A plain search tries every start position,
// and from each it reads every label up to the end of the chain of labels
// and tries the top-level domains at each one: on long dotted text that is
// not a domain ("ab.ab.ab…", version numbers, abbreviations) that work grows
// with the square of the text's length.
//
// A match that begins inside a chain of labels (at a later label, or at a
// letter or digit inside a label) is also a match from the chain's start,
// with the labels in between in front of it. So once no match begins at a
// label's first character, none begins anywhere in the chain that follows
// it, and the search resumes where that chain ends.
class ASCIIDomainSearch {
public:
    // The text and the budget must outlive the search.
    ASCIIDomainSearch(const icu::UnicodeString& text, SearchBudget& budget);

    // The first match inside [start, limit).
    SearchResult find(int32_t start, int32_t limit);
    // Of the last successful search.
    int32_t start() const { return matcher_.start(0); }
    int32_t end() const { return matcher_.end(0); }

private:
    int32_t chainEnd(int32_t start, int32_t limit) const;

    const icu::UnicodeString& text_;
    const Patterns& p_;
    BoundedMatcher matcher_;
};

}  // namespace qf::tweettext
