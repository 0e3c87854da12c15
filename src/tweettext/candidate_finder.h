#pragma once

#include <array>
#include <cstddef>

#include <unicode/unistr.h>

#include "tweettext/bounded_matcher.h"
#include "tweettext/patterns.h"

namespace qf::tweettext {

// The groups of the URL candidate pattern (simplifiedValidURL).
namespace candidate {
constexpr int32_t kWhole = 1;
constexpr int32_t kPreceding = 2;
constexpr int32_t kURL = 3;
constexpr int32_t kProtocol = 4;
constexpr int32_t kDomain = 5;
constexpr int32_t kPort = 6;
constexpr int32_t kPath = 7;
constexpr int32_t kQuery = 8;
constexpr int32_t kGroups = 8;
}  // namespace candidate

// Finds URL candidates one after the other, each as an unanchored search of
// the candidate pattern without anchoring bounds from the given position to
// the end of the text would find it. While the positions only grow, the
// finder reads each code unit of the text a few times at most.
//
// Where candidates can be. The candidate pattern is costly on long runs of
// domain characters (every start position scans the whole run), so the
// search is narrowed to the stretches of text that can hold a candidate at
// all. Every candidate's domain holds a "." with a valid domain character
// before it and at least two after it, inside one run of domain characters
// (valid ones, "-", "_", "."). A candidate begins at most one preceding
// character and a protocol before its domain, and everything after the
// domain is protocol, port, path or query characters. So for the first such
// run after the search position, no candidate can begin before the run's
// start minus that lead, nor reach past the first character beyond the run
// that can belong to no candidate. Searching that stretch finds exactly the
// candidate an unbounded search of the rest of the text would find first.
// Each run and each stretch is read once and kept for the following
// searches, which begin further on in the same run or stretch.
//
// What a search costs. From the candidate's start, ICU reads every label of
// its run before it settles on the domain, and the next search may begin
// inside that run again ("_a.co_a.co…" yields one short candidate after
// another, each read up to the run's end). ICU does not count a search that stays below one tick, so each
// search charges the budget one state per code unit from where it began to
// the end of the run that holds the candidate's domain (or to the stretch's
// end when it finds none). The finder also notes in the budget the code
// units it reads itself and the lengths of the paths and queries it has ICU
// match.
//
// What is matched. The path and the query can never make a candidate fail,
// so a match of the pattern up to the port begins where the whole pattern's
// match begins and holds the same groups; the path and the query follow
// from where it ends. They are matched only when asked for: a path or query
// can reach to the end of the text ("a.com?a.com?…"), and when the caller
// resumes inside the candidate, as it does after a URL without protocol,
// matching them for every candidate would read that text again each time.
class CandidateFinder {
public:
    // The text and the budget must outlive the finder.
    CandidateFinder(const icu::UnicodeString& text, SearchBudget& budget);

    // Searches for the first candidate in [position, end of text). On
    // success, the groups up to the port are known, and whether there is a
    // path.
    SearchResult next(int32_t position);
    // Matches the current candidate's path. Then the path group is known.
    SearchResult matchPath();
    // Matches the current candidate's path and query. Then every group is
    // as the whole pattern's match holds it.
    SearchResult matchPathAndQuery();

    // Of the current candidate, numbered as in the candidate pattern; a
    // group that took no part, or is not matched yet, has start −1. Until
    // the path and query are matched, the candidate and URL groups end
    // where the port or domain ends.
    int32_t start(int32_t group) const { return starts_[static_cast<std::size_t>(group)]; }
    int32_t end(int32_t group) const { return ends_[static_cast<std::size_t>(group)]; }
    bool matched(int32_t group) const { return start(group) >= 0; }
    bool hasPath() const { return hasPath_; }

private:
    // A maximal run of domain characters, and the last "." in it with a
    // valid domain character before it and two after it (−1 for none).
    struct Run {
        int32_t start = 0;
        int32_t end = 0;
        int32_t lastDomainDot = -1;
    };

    const Run& runAround(int32_t dot);
    int32_t runEndAt(int32_t domainStart);
    int32_t stretchEnd(int32_t runEnd);
    void takeHead();
    void extendTo(int32_t end);
    bool isRun(int32_t index) const;
    bool isValid(int32_t index) const;

    const icu::UnicodeString& text_;
    const Patterns& p_;
    SearchBudget& budget_;
    BoundedMatcher head_;
    BoundedMatcher path_;
    BoundedMatcher query_;
    const int32_t length_;

    Run run_;                   // the last run read (empty at first)
    int32_t stretchFrom_ = -1;  // the last stretch read: from a run's end
    int32_t stretchEnd_ = -1;   // to the first character beyond it

    std::array<int32_t, candidate::kGroups + 1> starts_{};
    std::array<int32_t, candidate::kGroups + 1> ends_{};
    bool hasPath_ = false;
    bool pathMatched_ = false;
};

}  // namespace qf::tweettext
