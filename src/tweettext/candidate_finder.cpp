#include "tweettext/candidate_finder.h"

#include <algorithm>

namespace qf::tweettext {
namespace {

// One preceding character and "https://", with room to spare.
constexpr int32_t kCandidateLead = 16;

// The groups of the candidate head pattern.
constexpr int32_t kHeadPreceding = 1;
constexpr int32_t kHeadURL = 2;
constexpr int32_t kHeadProtocol = 3;
constexpr int32_t kHeadDomain = 4;
constexpr int32_t kHeadPort = 5;

}  // namespace

CandidateFinder::CandidateFinder(const icu::UnicodeString& text, SearchBudget& budget)
    : text_(text),
      p_(patterns()),
      budget_(budget),
      head_(*p_.candidateHead, text, budget),
      path_(*p_.candidatePath, text, budget),
      query_(*p_.candidateQuery, text, budget),
      length_(text.length()) {}

SearchResult CandidateFinder::next(int32_t position) {
    starts_.fill(-1);
    ends_.fill(-1);
    hasPath_ = false;
    pathMatched_ = false;
    int32_t dotFrom = position;
    while (true) {
        const int32_t dot = dotFrom < length_ ? text_.indexOf(u'.', dotFrom) : -1;
        budget_.noteRead((dot < 0 ? length_ : dot + 1) - dotFrom);
        if (dot < 0) {
            return SearchResult::notFound;
        }
        const Run& run = runAround(dot);
        const int32_t runStart = std::max(run.start, position);
        if (run.lastDomainDot <= runStart) {
            dotFrom = run.end;
            continue;
        }
        const int32_t limit = stretchEnd(run.end);
        const int32_t from = std::max(position, runStart - kCandidateLead);
        const SearchResult result = head_.find(from, limit, RangeBounds::withoutAnchoring);
        if (result == SearchResult::found) {
            takeHead();
            budget_.charge(runEndAt(start(candidate::kDomain)) - from);
            return result;
        }
        if (result == SearchResult::exhausted) {
            return result;
        }
        budget_.charge(limit - from);
        position = limit;
        dotFrom = limit;
    }
}

SearchResult CandidateFinder::matchPath() {
    if (!hasPath_ || pathMatched_) {
        return SearchResult::found;
    }
    const int32_t from = start(candidate::kPath);
    const SearchResult result = path_.lookingAt(from, length_);
    if (result == SearchResult::found) {
        pathMatched_ = true;
        ends_[candidate::kPath] = path_.end(0);
        extendTo(path_.end(0));
    }
    return result;
}

SearchResult CandidateFinder::matchPathAndQuery() {
    const SearchResult path = matchPath();
    if (path != SearchResult::found) {
        return path;
    }
    const int32_t from = end(candidate::kURL);
    if (from >= length_ || text_[from] != u'?') {
        return SearchResult::found;
    }
    const SearchResult result = query_.lookingAt(from, length_);
    if (result == SearchResult::found) {
        starts_[candidate::kQuery] = from;
        ends_[candidate::kQuery] = query_.end(0);
        extendTo(query_.end(0));
    }
    return result == SearchResult::exhausted ? result : SearchResult::found;
}

// The head's groups, renumbered; a path can only begin with "/", and then
// always matches, so whether there is one is known at once.
void CandidateFinder::takeHead() {
    const auto take = [&](int32_t group, int32_t headGroup) {
        starts_[static_cast<std::size_t>(group)] = head_.start(headGroup);
        ends_[static_cast<std::size_t>(group)] = head_.end(headGroup);
    };
    take(0, 0);
    take(candidate::kWhole, 0);
    take(candidate::kPreceding, kHeadPreceding);
    take(candidate::kURL, kHeadURL);
    take(candidate::kProtocol, kHeadProtocol);
    take(candidate::kDomain, kHeadDomain);
    take(candidate::kPort, kHeadPort);
    const int32_t headEnd = head_.end(0);
    hasPath_ = headEnd < length_ && text_[headEnd] == u'/';
    if (hasPath_) {
        starts_[candidate::kPath] = headEnd;
    }
}

void CandidateFinder::extendTo(int32_t end) {
    budget_.noteRead(end - ends_[0]);
    ends_[0] = end;
    ends_[candidate::kWhole] = end;
    ends_[candidate::kURL] = end;
}

// Runs are disjoint; while the positions grow, a dot is either in the run
// read last or beyond it, so each run is read once.
const CandidateFinder::Run& CandidateFinder::runAround(int32_t dot) {
    if (dot >= run_.start && dot < run_.end) {
        return run_;
    }
    Run run;
    run.start = dot;
    while (run.start > 0 && isRun(run.start - 1)) {
        --run.start;
    }
    run.end = dot + 1;
    while (run.end < length_ && isRun(run.end)) {
        ++run.end;
    }
    for (int32_t i = run.start + 1; i + 2 < run.end; ++i) {
        if (text_[i] == u'.' && isValid(i - 1) && isValid(i + 1) && isValid(i + 2)) {
            run.lastDomainDot = i;
        }
    }
    budget_.noteRead(std::int64_t{2} * (run.end - run.start));
    run_ = run;
    return run_;
}

// The end of the run that holds a candidate's domain: the run read last,
// or a later one in its stretch (after a protocol).
int32_t CandidateFinder::runEndAt(int32_t domainStart) {
    if (domainStart >= run_.start && domainStart < run_.end) {
        return run_.end;
    }
    const int32_t dot = text_.indexOf(u'.', domainStart);
    budget_.noteRead(dot + 1 - domainStart);
    return runAround(dot).end;
}

// Everything between a run's end and its stretch's end is a run or tail
// character, so a later run that begins inside a stretch ends in it too,
// and its stretch ends in the same place.
int32_t CandidateFinder::stretchEnd(int32_t runEnd) {
    if (runEnd >= stretchFrom_ && runEnd <= stretchEnd_) {
        return stretchEnd_;
    }
    int32_t end = runEnd;
    while (end < length_ && (isRun(end) || p_.urlTailChars.contains(text_[end]))) {
        ++end;
    }
    budget_.noteRead(end - runEnd);
    stretchFrom_ = runEnd;
    stretchEnd_ = end;
    return end;
}

// Code units are tested one by one: surrogates, paired or not, are domain
// characters, as every code point outside the BMP is.
bool CandidateFinder::isRun(int32_t index) const { return p_.domainRunChars.contains(text_[index]); }

bool CandidateFinder::isValid(int32_t index) const { return p_.validDomainChars.contains(text_[index]); }

}  // namespace qf::tweettext
