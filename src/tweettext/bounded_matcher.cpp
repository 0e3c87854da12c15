/*
 * Confines an ICU RegexMatcher to a region of one text and to a SearchBudget. The constructor ties
 * ICU's per-tick callback and stack limit to the budget. run() turns ICU's stop and stack-overflow
 * statuses into an exhausted budget, and other ICU failures into std::runtime_error. Once
 * exhausted, every later search returns exhausted at once.
 */
#include "tweettext/bounded_matcher.h"

#include <stdexcept>
#include <string>

namespace qf::tweettext {
namespace {

// ICU's match callback, called once per tick of a search.
UBool U_CALLCONV spendTick(const void* context, int32_t /*steps*/) {
    // The context is the matcher's own budget, handed over as const by ICU's
    // callback signature only.
    auto* budget = static_cast<SearchBudget*>(const_cast<void*>(context));
    return budget->spendTick() ? 1 : 0;
}

// Throws with the step's name and ICU's error name, so a caller can tell which ICU call failed.
void check(UErrorCode status, const char* what) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("tweet text matcher: ") + what + ": " + u_errorName(status));
    }
}

}  // namespace

BoundedMatcher::BoundedMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& text,
                               SearchBudget& budget)
    : budget_(budget) {
    UErrorCode status = U_ZERO_ERROR;
    matcher_.reset(pattern.matcher(status));
    check(status, "create");
    if (!matcher_) {
        throw std::runtime_error("tweet text matcher: create: no matcher");
    }
    matcher_->reset(text);
    // An unbounded search may use as much stack as memory allows (limit 0).
    matcher_->setStackLimit(budget.bounded() ? SearchBudget::stackBytesPerSearch : 0, status);
    // The callback's context is &budget_, so the budget must outlive the matcher. Both settings
    // report through the one status checked next.
    matcher_->setMatchCallback(&spendTick, &budget_, status);
    check(status, "limit");
}

SearchResult BoundedMatcher::find(int32_t start, int32_t limit, RangeBounds bounds) {
    return run(Operation::find, start, limit, bounds);
}

SearchResult BoundedMatcher::lookingAt(int32_t start, int32_t limit, RangeBounds bounds) {
    return run(Operation::lookingAt, start, limit, bounds);
}

SearchResult BoundedMatcher::run(Operation operation, int32_t start, int32_t limit, RangeBounds bounds) {
    // An exhausted budget never recovers, so ICU is not asked again.
    if (budget_.exhausted()) {
        return SearchResult::exhausted;
    }
    UErrorCode status = U_ZERO_ERROR;
    matcher_->region(start, limit, status);
    check(status, "region");
    matcher_->useAnchoringBounds(static_cast<UBool>(bounds == RangeBounds::anchoring));
    // Opaque bounds keep lookaround from seeing text outside [start, limit).
    matcher_->useTransparentBounds(false);
    const UBool found = operation == Operation::find ? matcher_->find(status) : matcher_->lookingAt(status);
    // Both statuses mean the budget stopped the search, so they give a result instead of throwing.
    if (status == U_REGEX_STACK_OVERFLOW || status == U_REGEX_STOPPED_BY_CALLER) {
        budget_.markExhausted();
        return SearchResult::exhausted;
    }
    check(status, "search");
    return found ? SearchResult::found : SearchResult::notFound;
}

int32_t BoundedMatcher::start(int32_t group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = matcher_->start(group, status);
    // With no earlier match or an invalid group, the result is −1, as for a group that took no
    // part.
    return U_FAILURE(status) ? -1 : value;
}

int32_t BoundedMatcher::end(int32_t group) const {
    UErrorCode status = U_ZERO_ERROR;
    const int32_t value = matcher_->end(group, status);
    return U_FAILURE(status) ? -1 : value;
}

}  // namespace qf::tweettext
