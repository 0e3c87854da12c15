#pragma once

#include <unicode/unistr.h>

#include "tweettext/bounded_matcher.h"
#include "tweettext/patterns.h"

namespace qf::tweettext {

// The candidate pattern is costly on long runs of domain characters (every
// start position scans the whole run), so the search is narrowed to the
// stretches of text that can hold a candidate at all. Every candidate's
// domain holds a "." with a valid domain character before it and at least
// two after it, inside one run of domain characters (valid ones, "-", "_",
// "."). A candidate begins at most one preceding character and a protocol
// before its domain, and everything after the domain is protocol, port, path
// or query characters. So for the first such run after the search position,
// no candidate can begin before the run's start minus that lead, nor reach
// past the first character beyond the run that can belong to no candidate.
// Searching that stretch finds exactly the candidate an unbounded search of
// the rest of the text would find first.
class CandidateFinder {
public:
    // The matcher must be one of simplifiedValidURL over the same text.
    CandidateFinder(const icu::UnicodeString& text, BoundedMatcher& matcher);

    // Searches for the first candidate in [position, end of text), as an
    // unanchored search without anchoring bounds would find it; on success
    // the matcher holds the match.
    SearchResult next(int32_t position);

private:
    bool isRun(int32_t index) const;
    bool isValid(int32_t index) const;
    bool holdsDomain(int32_t start, int32_t end) const;

    const icu::UnicodeString& text_;
    const Patterns& p_;
    BoundedMatcher& matcher_;
    const int32_t length_;
};

}  // namespace qf::tweettext
