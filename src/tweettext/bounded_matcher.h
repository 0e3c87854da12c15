#pragma once

#include <cstdint>
#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

namespace qf::tweettext {

// The regular-expression work one extraction may do on one text, in ICU's
// match-engine ticks (about 10,000 steps each). ICU counts steps, not clock
// time, so a given text always gets the same result. Once a search runs out,
// the budget stays exhausted and every later search reports so.
class SearchBudget {
public:
    // Ticks for any single search, and for all searches of one extraction.
    static constexpr int32_t ticksPerSearch = 50;
    static constexpr int32_t ticksPerExtraction = 100;
    // Bytes of ICU's backtracking stack any single search may use.
    static constexpr int32_t stackBytesPerSearch = 1 << 20;

    bool exhausted() const { return exhausted_; }
    void markExhausted() { exhausted_ = true; }
    // Called by ICU once per tick of a running search; false stops it.
    bool spendTick() { return --remainingTicks_ > 0; }

private:
    int32_t remainingTicks_ = ticksPerExtraction;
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
    BoundedMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                   SearchBudget& budget);

    // The first match inside [start, limit).
    SearchResult find(int32_t start, int32_t limit, RangeBounds bounds = RangeBounds::anchoring);
    // A match inside [start, limit) that begins at start.
    SearchResult lookingAt(int32_t start, int32_t limit,
                           RangeBounds bounds = RangeBounds::anchoring);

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
