// URL extraction: candidates from the URL pattern (see candidate_finder.h),
// then the domain rules for URLs with and without protocol.
#include <optional>

#include "tweettext/ascii_domain_search.h"
#include "tweettext/bounded_matcher.h"
#include "tweettext/candidate_finder.h"
#include "tweettext/extraction.h"
#include "tweettext/patterns.h"

namespace qf::tweettext {
namespace {

using namespace candidate;

// Turns a half-open [start, end) pair of UTF-16 indexes into a URL entity. start must not exceed
// end, or the unsigned length wraps.
TweetTextEntity urlEntity(int32_t start, int32_t end) {
    return TweetTextEntity(TweetTextEntityType::URL,
                           {static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(end - start)});
}

}  // namespace

// Walks the text one candidate at a time from position. Any search that reports exhausted ends the
// whole extraction, returning only the URLs already added, since the shared budget bounds all
// regular-expression work.
std::vector<TweetTextEntity> urlsIn(const icu::UnicodeString& text, SearchBudget& budget) {
    std::vector<TweetTextEntity> urls;
    const int32_t length = text.length();
    if (length == 0 || text.indexOf(u'.') < 0) {
        return urls;  // every URL has a "." in its domain
    }
    const Patterns& p = patterns();
    CandidateFinder candidate(text, budget);
    BoundedMatcher shortLink(*p.validTCOURL, text, budget);
    BoundedMatcher validation(*p.URLForValidation, text, budget);
    ASCIIDomainSearch asciiDomain(text, budget);
    BoundedMatcher invalidShort(*p.invalidShortDomain, text, budget);
    BoundedMatcher specialShort(*p.validSpecialShortDomain, text, budget);

    // Where the next candidate search begins; each branch moves it past what that candidate
    // consumed.
    int32_t position = 0;
    while (position < length) {
        if (candidate.next(position) != SearchResult::found) {
            break;
        }

        if (candidate.matched(kProtocol)) {
            if (candidate.matchPathAndQuery() == SearchResult::exhausted) {
                break;
            }
            const int32_t urlStart = candidate.start(kURL);
            const int32_t urlEnd = candidate.end(kURL);
            // A short link of the service counts only from the URL's start.
            SearchResult result = shortLink.lookingAt(urlStart, urlEnd);
            if (result == SearchResult::exhausted) {
                break;
            }
            if (result == SearchResult::found) {
                urls.push_back(urlEntity(urlStart, shortLink.end(0)));
            } else {
                // Otherwise only the domain part is checked against the validation pattern; on a
                // match the entity spans the whole URL group, from its start to its end.
                result = validation.find(candidate.start(kDomain), candidate.end(kDomain));
                if (result == SearchResult::exhausted) {
                    break;
                }
                if (result == SearchResult::found) {
                    urls.push_back(urlEntity(urlStart, urlEnd));
                }
            }
            position = candidate.end(0);
            continue;
        }

        // Without protocol, the search resumes after the last domain found
        // (and its path), or else after the whole candidate.
        const int32_t precedingStart = candidate.start(kPreceding);
        std::optional<TweetTextEntity> last;
        bool lastAdded = false;
        std::vector<TweetTextEntity> found;
        // Domains are searched only when nothing precedes the candidate or the preceding character
        // is outside the invalid set. Otherwise last stays empty and the candidate is skipped as a
        // whole.
        if (candidate.end(kPreceding) == precedingStart ||
            !p.invalidURLWithoutProtocolPrecedingChars.contains(text.char32At(precedingStart))) {
            int32_t start = candidate.start(kDomain);
            const int32_t end = candidate.end(kDomain);
            // The search may read one unit past the domain so the pattern can see the character
            // that follows it; at the end of the text there is none to read.
            const int32_t limit = end < length ? end + 1 : end;
            bool exhausted = false;
            // Each round searches from the end of the previous domain, so one candidate can yield
            // several domains.
            while (end > start) {
                const SearchResult result = asciiDomain.find(start, limit);
                if (result != SearchResult::found) {
                    exhausted = result == SearchResult::exhausted;
                    break;
                }
                last = urlEntity(asciiDomain.start(), asciiDomain.end());
                const SearchResult invalid = invalidShort.find(asciiDomain.start(), asciiDomain.end());
                const SearchResult special = specialShort.find(asciiDomain.start(), asciiDomain.end());
                if (invalid == SearchResult::exhausted || special == SearchResult::exhausted) {
                    exhausted = true;
                    break;
                }
                // A domain that matches the invalid short pattern is kept only when the candidate
                // has a path or the special short pattern also matches. last records the domain
                // either way, so resumption still skips past it.
                lastAdded = invalid == SearchResult::notFound || candidate.hasPath() ||
                            special == SearchResult::found;
                if (lastAdded) {
                    found.push_back(*last);
                }
                start = asciiDomain.end();
            }
            if (exhausted) {
                break;
            }
        }
        if (!last) {
            if (candidate.matchPathAndQuery() == SearchResult::exhausted) {
                break;
            }
            position = candidate.end(0);
            continue;
        }
        // The path extends only the last domain, and only when it begins exactly where that domain
        // ends. For example, a domain {0,7} and a path from 7 to 11 give {0,11}.
        if (candidate.hasPath() && static_cast<std::uint64_t>(candidate.start(kPath)) == last->range.end()) {
            if (candidate.matchPath() == SearchResult::exhausted) {
                break;
            }
            last->range.length += static_cast<std::uint64_t>(candidate.end(kPath) - candidate.start(kPath));
            if (lastAdded) {
                // found.back() is that same domain only when it was added.
                found.back() = *last;
            }
        }
        // Domains are appended only after the candidate is fully handled, so a budget running out
        // midway discards all of this candidate's domains.
        urls.insert(urls.end(), found.begin(), found.end());
        // Resumes after the last domain (and its joined path), even when that domain was not
        // added.
        position = static_cast<int32_t>(last->range.end());
    }
    return urls;
}

}  // namespace qf::tweettext
