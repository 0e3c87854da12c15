// URL extraction: candidates from the URL pattern (see candidate_finder.h),
// then the domain rules for URLs with and without protocol.
#include "tweettext/bounded_matcher.h"
#include "tweettext/candidate_finder.h"
#include "tweettext/extraction.h"
#include "tweettext/patterns.h"

namespace qf::tweettext {
namespace {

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
        if (finder.next(position) != SearchResult::found) {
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
