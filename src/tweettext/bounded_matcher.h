#pragma once

#include <cstdint>
#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qf::tweettext {

// The regular-expression work one extraction may do on one text, counted in
// backtracking states as ICU's match engine counts them: it reports every
// 10,000 states of a search (a tick). Being counted, not timed, a given text
// always gets the same result. Once the budget runs out, it stays exhausted
// and every later search reports so.
//
// ICU starts counting afresh for every search, so the states of a search
// that stays under one tick go uncounted. Only a search that reads again
// what earlier searches read can add such work up beyond a bound: the URL
// candidate search, which resumes inside the run of domain characters the
// last candidate came from. It charges the budget one state per code unit
// of that run it may read (see candidate_finder.h).
//
// No text of up to 1,000 UTF-16 units reaches the bound: candidate searches
// begin at growing positions, so their charges add up to at most
// 1000 · 1001 / 2 states, and the costliest known texts of that length take
// 25 ticks of ICU's own count (labels joined by underscores before a
// country code, "a_a_…a_a.cc").
class SearchBudget {
public:
    static constexpr int64_t statesPerTick = 10'000;
    static constexpr int64_t statesPerExtraction = 100 * statesPerTick;
    // Bytes of ICU's backtracking stack any single search may use.
    static constexpr int32_t stackBytesPerSearch = 1 << 20;

    SearchBudget() = default;
    // No bound at all, to check that the bound changes no result.
    static SearchBudget unbounded() { return SearchBudget(false); }

    bool bounded() const { return bounded_; }
    bool exhausted() const { return exhausted_; }
    void markExhausted() { exhausted_ = true; }
    // Called by ICU once per tick of a running search; false stops it.
    bool spendTick() { return spend(statesPerTick); }
    // Work that ICU does not count; exhausts the budget when it runs out.
    void charge(int64_t states) {
        if (!spend(states)) {
            markExhausted();
        }
    }
    // Code units read outside the searches: counted, not bounded, since
    // that work grows only with the text's length.
    void noteRead(int64_t units) { unitsRead_ += units; }
    int64_t unitsRead() const { return unitsRead_; }

private:
    explicit SearchBudget(bool bounded) : bounded_(bounded) {}

    bool spend(int64_t states) {
        remainingStates_ -= states;
        return !bounded_ || remainingStates_ > 0;
    }

    bool bounded_ = true;
    int64_t remainingStates_ = statesPerExtraction;
    int64_t unitsRead_ = 0;
    bool exhausted_ = false;
};

enum class SearchResult { found, notFound, exhausted };

// How the ends of a searched range behave.
enum class RangeBounds {
    // "^", "$", "\A" and "\z" match at the range ends (the default).
    anchoring,
    // They match only at the real ends of the text.
    withoutAnchoring,
};

// One matcher of a shared pattern over one text, whose searches are confined
// to a range of the text and to the budget. Not shareable between threads.
class BoundedMatcher {
public:
    // The text and the budget must outlive the matcher.
    BoundedMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text, SearchBudget& budget);

    // The first match inside [start, limit).
    SearchResult find(int32_t start, int32_t limit, RangeBounds bounds = RangeBounds::anchoring);
    // A match inside [start, limit) that begins at start.
    SearchResult lookingAt(int32_t start, int32_t limit, RangeBounds bounds = RangeBounds::anchoring);

    // Of the last successful search; a group that took no part has start −1.
    int32_t start(int32_t group) const;
    int32_t end(int32_t group) const;
    bool matched(int32_t group) const { return start(group) >= 0; }
    int32_t groupCount() const { return matcher_->groupCount(); }

private:
    enum class Operation { find, lookingAt };
    SearchResult run(Operation operation, int32_t start, int32_t limit, RangeBounds bounds);

    std::unique_ptr<icu::RegexMatcher> matcher_;
    SearchBudget& budget_;
};

}  // namespace qf::tweettext
