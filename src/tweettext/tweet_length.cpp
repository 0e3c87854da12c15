// The tweet length and the remaining-character count.
#include <limits>
#include <stdexcept>
#include <string>

#include <unicode/normalizer2.h>
#include <unicode/ustring.h>

#include "tweettext/extraction.h"
#include "tweettext/tweet_text.h"

namespace qf {
namespace {

// The ceiling at which saturatingAdd stops instead of wrapping around.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// Clamps at the maximum: with a = kMax - 1 and b = 5, the check 5 > 1 holds and the result is
// kMax.
std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) { return b > kMax - a ? kMax : a + b; }

// Code points in the code units, a lone surrogate counting as one.
std::uint64_t codePoints(const char16_t* units, std::size_t count) {
    // Counts one point per unit, but a high surrogate followed by a low surrogate consumes both
    // units: "a\U0001F600" has 3 units and gives 2.
    std::uint64_t points = 0;
    for (std::size_t i = 0; i < count; ++i, ++points) {
        if ((units[i] & 0xFC00) == 0xD800 && i + 1 < count && (units[i + 1] & 0xFC00) == 0xDC00) {
            ++i;
        }
    }
    return points;
}

const icu::Normalizer2& nfc() {
    // The lambda runs once. If it throws, the static stays uninitialised and a later call tries
    // again.
    static const icu::Normalizer2& instance = []() -> const icu::Normalizer2& {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
        if (U_FAILURE(status) || !normalizer) {
            throw std::runtime_error(std::string("NFC normaliser unavailable: ") + u_errorName(status));
        }
        return *normalizer;
    }();
    return instance;
}

bool beginsWithHTTPS(const icu::UnicodeString& text, int32_t start, int32_t length) {
    static const icu::UnicodeString https(u"https");
    return length >= https.length() &&
           text.caseCompare(start, https.length(), https, U_FOLD_CASE_DEFAULT) == 0;
}

}  // namespace

std::uint64_t TweetText::tweetLength(std::u16string_view text) {
    return tweetLength(text, defaultShortURLLength, defaultShortURLLength);
}

std::uint64_t TweetText::tweetLength(std::u16string_view text, std::uint64_t httpURLLength,
                                     std::uint64_t httpsURLLength) {
    const auto view = tweettext::icuView(text);
    // Oversized text is counted in raw code points, without normalisation or URL weighting.
    if (!view) {
        // Beyond ICU's reach, and millions of times over the limit.
        return codePoints(text.data(), text.size());
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2& normalizer = nfc();
    icu::UnicodeString normalized;
    // Text that quickCheck confirms is already NFC is copied as is. A MAYBE or NO answer goes to
    // full normalisation.
    if (normalizer.quickCheck(*view, status) == UNORM_YES && U_SUCCESS(status)) {
        normalized.fastCopyFrom(*view);
    } else {
        // The status is reset so that a failure left by quickCheck does not make normalize()
        // return at once.
        status = U_ZERO_ERROR;
        normalizer.normalize(*view, normalized, status);
        if (U_FAILURE(status)) {
            throw std::runtime_error(std::string("NFC normalisation failed: ") + u_errorName(status));
        }
    }
    if (normalized.isEmpty()) {
        return 0;
    }

    // The text with every URL taken out, counted once; the URLs count at
    // their configured lengths.
    std::uint64_t length = 0;
    std::u16string rest;
    rest.reserve(static_cast<std::size_t>(normalized.length()));
    const char16_t* units = normalized.getBuffer();
    int32_t copied = 0;
    tweettext::SearchBudget budget;
    for (const TweetTextEntity& url : tweettext::urlsIn(normalized, budget)) {
        const auto start = static_cast<int32_t>(url.range.location);
        const auto urlLength = static_cast<int32_t>(url.range.length);
        length = saturatingAdd(
            length, beginsWithHTTPS(normalized, start, urlLength) ? httpsURLLength : httpURLLength);
        rest.append(units + copied, units + start);
        copied = start + urlLength;
    }
    rest.append(units + copied, units + normalized.length());
    return saturatingAdd(length, codePoints(rest.data(), rest.size()));
}

std::int64_t TweetText::remainingCharacterCount(std::u16string_view text) {
    return remainingCharacterCount(text, defaultShortURLLength, defaultShortURLLength);
}

std::int64_t TweetText::remainingCharacterCount(std::u16string_view text, std::uint64_t httpURLLength,
                                                std::uint64_t httpsURLLength) {
    const std::uint64_t length = tweetLength(text, httpURLLength, httpsURLLength);
    // A length above the int64_t maximum would overflow the signed cast below, so such lengths
    // report the lowest int64_t value.
    constexpr auto kFloor = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (length > kFloor) {
        return std::numeric_limits<std::int64_t>::min();
    }
    // The result is negative when the text is longer than maxTweetLength.
    return maxTweetLength - static_cast<std::int64_t>(length);
}

}  // namespace qf
