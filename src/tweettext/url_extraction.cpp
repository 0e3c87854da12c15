// URL extraction: candidates from the URL pattern, then the domain rules for
// URLs with and without protocol.
//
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
#include <algorithm>

#include "tweettext/bounded_matcher.h"
#include "tweettext/extraction.h"
#include "tweettext/patterns.h"

namespace qf::tweettext {
namespace {

// One preceding character and "https://", with room to spare.
constexpr int32_t kCandidateLead = 16;

class CandidateFinder {
public:
    CandidateFinder(const icu::UnicodeString& text, BoundedMatcher& matcher)
        : text_(text), p_(patterns()), matcher_(matcher), length_(text.length()) {}

    // The first candidate in [position, end of text), as an unanchored
    // search without anchoring bounds would find it.
    SearchResult next(int32_t position) {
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

private:
    // Code units are tested one by one: surrogates, paired or not, are
    // domain characters, as every code point outside the BMP is.
    bool isRun(int32_t index) const { return p_.domainRunChars.contains(text_[index]); }
    bool isValid(int32_t index) const { return p_.validDomainChars.contains(text_[index]); }

    // Whether [start, end) has a "." with a valid domain character before
    // it and two after it, as the last "." of every domain has.
    bool holdsDomain(int32_t start, int32_t end) const {
        for (int32_t i = start + 1; i + 2 < end; ++i) {
            if (text_[i] == u'.' && isValid(i - 1) && isValid(i + 1) && isValid(i + 2)) {
                return true;
            }
        }
        return false;
    }

    const icu::UnicodeString& text_;
    const Patterns& p_;
    BoundedMatcher& matcher_;
    const int32_t length_;
};

TweetTextEntity urlEntity(int32_t start, int32_t end) {
    return TweetTextEntity(TweetTextEntityType::URL,
                           {static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start)});
}

// Candidate groups.
constexpr int32_t kPreceding = 2;
constexpr int32_t kURL = 3;
constexpr int32_t kProtocol = 4;
constexpr int32_t kDomain = 5;
constexpr int32_t kPath = 7;
constexpr int32_t kCandidateGroups = 8;

}  // namespace

std::vector<TweetTextEntity> urlsIn(const icu::UnicodeString& text) {
    std::vector<TweetTextEntity> urls;
    const int32_t length = text.length();
    if (length == 0 || text.indexOf(u'.') < 0) {
        return urls;  // every URL has a "." in its domain
    }
    const Patterns& p = patterns();
    SearchBudget budget;
    BoundedMatcher candidate(*p.simplifiedValidURL, text, budget);
    BoundedMatcher shortLink(*p.validTCOURL, text, budget);
    BoundedMatcher validation(*p.URLForValidation, text, budget);
    BoundedMatcher asciiDomain(*p.validASCIIDomain, text, budget);
    BoundedMatcher invalidShort(*p.invalidShortDomain, text, budget);
    BoundedMatcher specialShort(*p.validSpecialShortDomain, text, budget);
    CandidateFinder finder(text, candidate);

    int32_t position = 0;
    while (position < length) {
        if (finder.next(position) != SearchResult::found ||
            candidate.groupCount() < kCandidateGroups) {
            break;
        }
        int32_t next = candidate.end(0);
        const int32_t urlStart = candidate.start(kURL);
        const int32_t urlEnd = candidate.end(kURL);

        if (candidate.matched(kProtocol)) {
            // A short link of the service counts only from the URL's start.
            SearchResult result = shortLink.lookingAt(urlStart, urlEnd);
            if (result == SearchResult::exhausted) {
                break;
            }
            if (result == SearchResult::found) {
                urls.push_back(urlEntity(urlStart, shortLink.end(0)));
            } else {
                result = validation.find(candidate.start(kDomain), candidate.end(kDomain));
                if (result == SearchResult::exhausted) {
                    break;
                }
                if (result == SearchResult::found) {
                    urls.push_back(urlEntity(urlStart, urlEnd));
                }
            }
            position = next;
            continue;
        }

        const int32_t precedingStart = candidate.start(kPreceding);
        if (candidate.end(kPreceding) > precedingStart &&
            p.invalidURLWithoutProtocolPrecedingChars.contains(text.char32At(precedingStart))) {
            position = next;
            continue;
        }
        int32_t start = candidate.start(kDomain);
        const int32_t end = candidate.end(kDomain);
        if (end <= start) {
            position = next;
            continue;
        }
        const int32_t limit = end < length ? end + 1 : end;
        const bool hasPath = candidate.matched(kPath);
        std::vector<TweetTextEntity> found;
        std::optional<TweetTextEntity> last;
        bool lastAdded = false;
        bool exhausted = false;
        do {
            const SearchResult result = asciiDomain.find(start, limit);
            if (result != SearchResult::found) {
                exhausted = result == SearchResult::exhausted;
                break;
            }
            const int32_t domainStart = asciiDomain.start(0);
            const int32_t domainEnd = asciiDomain.end(0);
            last = urlEntity(domainStart, domainEnd);
            const SearchResult invalid = invalidShort.find(domainStart, domainEnd);
            const SearchResult special = specialShort.find(domainStart, domainEnd);
            if (invalid == SearchResult::exhausted || special == SearchResult::exhausted) {
                exhausted = true;
                break;
            }
            lastAdded = invalid == SearchResult::notFound || hasPath || special == SearchResult::found;
            if (lastAdded) {
                found.push_back(*last);
            }
            start = domainEnd;
        } while (end > start);
        if (exhausted) {
            break;
        }
        if (last) {
            if (hasPath && static_cast<std::uint64_t>(candidate.start(kPath)) == last->range.end()) {
                last->range.length += static_cast<std::uint64_t>(candidate.end(kPath) - candidate.start(kPath));
                if (lastAdded) {
                    found.back() = *last;
                }
            }
            next = static_cast<int32_t>(last->range.end());
        }
        urls.insert(urls.end(), found.begin(), found.end());
        position = next;
    }
    return urls;
}

}  // namespace qf::tweettext
