#include "tweettext/candidate_finder.h"

#include <algorithm>

namespace qf::tweettext {
namespace {

// One preceding character and "https://", with room to spare.
constexpr int32_t kCandidateLead = 16;

}  // namespace

CandidateFinder::CandidateFinder(const icu::UnicodeString& text, BoundedMatcher& matcher)
    : text_(text), p_(patterns()), matcher_(matcher), length_(text.length()) {}

SearchResult CandidateFinder::next(int32_t position) {
    int32_t dotFrom = position;
    while (true) {
        const int32_t dot = text_.indexOf(u'.', dotFrom);
        if (dot < 0) {
            return SearchResult::notFound;
        }
        int32_t runStart = dot;
        while (runStart > position && isRun(runStart - 1)) {
            --runStart;
        }
        int32_t runEnd = dot + 1;
        while (runEnd < length_ && isRun(runEnd)) {
            ++runEnd;
        }
        if (!holdsDomain(runStart, runEnd)) {
            dotFrom = runEnd;
            continue;
        }
        int32_t limit = runEnd;
        while (limit < length_ && (isRun(limit) || p_.urlTailChars.contains(text_[limit]))) {
            ++limit;
        }
        const SearchResult result = matcher_.find(std::max(position, runStart - kCandidateLead),
                                                  limit, RangeBounds::withoutAnchoring);
        if (result != SearchResult::notFound) {
            return result;
        }
        position = limit;
        dotFrom = limit;
    }
}

// Code units are tested one by one: surrogates, paired or not, are domain
// characters, as every code point outside the BMP is.
bool CandidateFinder::isRun(int32_t index) const {
    return p_.domainRunChars.contains(text_[index]);
}

bool CandidateFinder::isValid(int32_t index) const {
    return p_.validDomainChars.contains(text_[index]);
}

// Whether [start, end) has a "." with a valid domain character before it and
// two after it, as the last "." of every domain has.
bool CandidateFinder::holdsDomain(int32_t start, int32_t end) const {
    for (int32_t i = start + 1; i + 2 < end; ++i) {
        if (text_[i] == u'.' && isValid(i - 1) && isValid(i + 1) && isValid(i + 2)) {
            return true;
        }
    }
    return false;
}

}  // namespace qf::tweettext
