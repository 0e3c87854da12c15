/*
 * Builds, once per process, every compiled ICU pattern and character set that the tweet-text
 * extractors and the TweetText accessors use. Pattern sources are UTF-16 strings assembled from
 * escaped code units and shared character-class fragments. The top-level domain lists become a
 * factored alternation that keeps their listed order. Each pattern is compiled case-insensitively
 * and checked to have the capture groups its readers use, and any failure throws std::logic_error
 * out of the first patterns() call. The character sets are built from the same fragments, some
 * widened by case closure, and all are frozen before the shared Patterns value is returned.
 */
#include "tweettext/patterns.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tweettext/tlds.h"
#include "tweettext/tweet_text.h"

namespace qf::tweettext {
namespace {

// Patterns are assembled from escaped code units so that no character needs
// ICU's context-dependent escaping rules.
std::u16string esc(char32_t c) {
    static constexpr char16_t digits[] = u"0123456789ABCDEF";
    std::u16string out = c > 0xFFFF ? u"\\U" : u"\\u";
    const int width = c > 0xFFFF ? 8 : 4;
    // Emits one hex digit per 4 bits, from the highest nibble down to bit 0.
    for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) {
        out += digits[(c >> shift) & 0xF];
    }
    return out;
}

// Escapes each UTF-16 code unit on its own, so every listed character is taken literally inside a
// bracket expression.
std::u16string escAll(std::u16string_view chars) {
    std::u16string out;
    for (const char16_t c : chars) {
        out += esc(c);
    }
    return out;
}

std::u16string range(char32_t first, char32_t last) { return esc(first) + u"-" + esc(last); }

std::u16string set(const std::u16string& content) { return u"[" + content + u"]"; }

// Character classes (contents of a bracket expression).
const std::u16string kSpaces = range(0x09, 0x0D) + escAll(u"\u0020\u0085\u00A0\u1680\u180E") +
                               range(0x2000, 0x200A) + escAll(u"\u2028\u2029\u202F\u205F\u3000");
// Control characters, DEL, noncharacters, the BOM and the bidi embedding and override controls.
// These are excluded from domain characters below.
const std::u16string kInvalid =
    range(0x00, 0x1F) + escAll(u"\u007F\uFFFE\uFEFF\uFFFF") + range(0x202A, 0x202E);
const std::u16string kPunctuationChars = u"-_!#$%&'()*+,./:;<=>?@[]^{|}~`\"";
const std::u16string kPunctuation = escAll(kPunctuationChars);
const std::u16string kLatinAccents =
    range(0xC0, 0xD6) + range(0xD8, 0xF6) + range(0xF8, 0xFF) + range(0x0100, 0x024F) +
    escAll(u"\u0253\u0254\u0256\u0257\u0259\u025B\u0263\u0268\u026F\u0272\u0289\u02BB") +
    range(0x1E00, 0x1EFF);
const std::u16string kAsciiAlnum = u"a-zA-Z0-9";
const std::u16string kCyrillic = range(0x0400, 0x04FF);
const std::u16string kHashtagSpecials = escAll(
    u"_\u200C\u200D\uA67E\u05BE\u05F3\u05F4\uFF5E\u301C\u309B\u309C\u30A0\u30FB\u3003\u0F0B"
    u"\u0F0C\u00B7");
const std::u16string kHashtagChars = u"\\p{L}\\p{M}\\p{Nd}" + kHashtagSpecials;

// A negated class, so a domain character is any character, in any script, that is not punctuation,
// invalid or a space.
const std::u16string kValidDomainChar = u"[^" + kPunctuation + kInvalid + kSpaces + u"]";
// A single character, or several with hyphens allowed only in the interior: "a-b" is a label,
// while "-a" and "a-" are not. Subdomain labels also allow "_".
const std::u16string kDomainLabel =
    u"(?:" + kValidDomainChar + u"(?:[" + kValidDomainChar + esc('-') + u"]*" + kValidDomainChar + u")?)";
const std::u16string kSubdomainLabel = u"(?:" + kValidDomainChar + u"(?:[" + kValidDomainChar +
                                       escAll(u"-_") + u"]*" + kValidDomainChar + u")?)";

const std::u16string kPathChar =
    set(kAsciiAlnum + kCyrillic + kLatinAccents + escAll(u"!*';:=+,.$/%#[]-_~&|@"));
const std::u16string kPathEndChar = set(kAsciiAlnum + kCyrillic + kLatinAccents + escAll(u"=_#/+-"));
// Balanced parentheses nested at most one level deep, for example "(a)" or "(a(b))".
const std::u16string kPathParens = u"\\((?:" + kPathChar + u"+|\\(" + kPathChar + u"+\\))\\)";
// A path piece ends in a path end character, in balanced parentheses, or in "/". A trailing "." or
// "!" is therefore left out of the URL: in "x.co/a." the path is "/a".
const std::u16string kPathPiece = kPathChar + u"*(?:" + kPathParens + kPathChar + u"*)*" + kPathEndChar +
                                  u"|" + kPathParens + u"|" + kPathChar + u"+/";
const std::u16string kQueryChar = set(kAsciiAlnum + escAll(u"!?*'();:&=+$/%#[]-_.,~|@"));
// A query must end in a letter, digit, "_", "&", "=", "#" or "/", so trailing punctuation after a
// query is excluded.
const std::u16string kQueryEndChar = set(kAsciiAlnum + escAll(u"_&=#/"));

std::u16string literal(std::u16string_view text) {
    std::u16string out;
    for (const char16_t c : text) {
        // Only lowercase ASCII letters and digits stay unescaped; uppercase input still matches
        // because every pattern is compiled case-insensitively.
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        out += plain ? std::u16string(1, c) : esc(c);
    }
    return out;
}

// Masking with 0xF800 leaves 0xD800 for every unit in 0xD800 to 0xDFFF, covering both high and low
// surrogates.
bool isSurrogate(char16_t c) { return (c & 0xF800) == 0xD800; }

// An ordered alternation of literals, factored by leading code unit so that
// the engine tests one character instead of every name. Alternatives with
// different leading characters can never match at the same place, so
// grouping them keeps the first-listed-first semantics; an empty
// alternative (or one that starts with a surrogate) may match where others
// do, so groups never move across it.
std::u16string factoredAlternation(const std::vector<std::u16string_view>& names) {
    // Worked example: {"com", "co", "cat", "dog"} becomes "c(?:o(?:m|)|at)|dog". "com" is still
    // tried before "co", and the trailing empty branch lets "co" match.
    std::vector<std::u16string> pieces;
    std::size_t index = 0;
    while (index < names.size()) {
        // The piece stands alone and ends the current segment, so no group is merged across it.
        if (names[index].empty() || isSurrogate(names[index][0])) {
            pieces.push_back(literal(names[index]));
            ++index;
            continue;
        }
        // A segment of non-empty names, grouped by leading unit in order of
        // first appearance, each group keeping its own order.
        std::vector<std::pair<char16_t, std::vector<std::u16string_view>>> groups;
        for (; index < names.size() && !names[index].empty() && !isSurrogate(names[index][0]); ++index) {
            const char16_t lead = names[index][0];
            auto group =
                std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == lead; });
            if (group == groups.end()) {
                groups.push_back({lead, {}});
                group = std::prev(groups.end());
            }
            // The group stores each name without its leading unit; that unit is written once as
            // the group's head.
            group->second.push_back(names[index].substr(1));
        }
        for (const auto& [lead, rests] : groups) {
            const std::u16string head = literal(std::u16string_view(&lead, 1));
            // A group with a single name needs no nested group; its rest is appended directly.
            if (rests.size() == 1) {
                pieces.push_back(head + literal(rests.front()));
            } else {
                // Recursion factors the rests by their own next unit, giving the nested groups
                // seen in the example above.
                pieces.push_back(head + u"(?:" + factoredAlternation(rests) + u")");
            }
        }
    }
    std::u16string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        out += (i == 0 ? u"" : u"|") + pieces[i];
    }
    return out;
}

// Concatenates the lists in the order given, keeping each list's internal order.
std::vector<std::u16string_view> names(std::initializer_list<std::span<const std::u16string_view>> lists) {
    std::vector<std::u16string_view> all;
    for (const auto list : lists) {
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

// The generic names, then the country codes, then any punycode label.
std::u16string topLevelDomain() {
    // In an ordered alternation the earlier listed name wins at a position, so generic names are
    // tried before country codes. Any "xn--" label is tried last.
    return u"(?:" + factoredAlternation(names({tlds::generic(), tlds::countryCode()})) + u"|xn--[a-z0-9]+)";
}

std::u16string countryCodeDomain() {
    return u"(?:" + factoredAlternation(names({tlds::countryCode()})) + u")";
}

// The URL candidate, and the same in three parts that match one after the
// other: everything up to the port, the path, the query.
struct URLCandidate {
    std::u16string whole;
    std::u16string head;
    std::u16string path;
    std::u16string query;
};

// The domain here accepts any run of domain characters as the final label. The top-level domain
// lists are applied by the separate validation patterns, not by this candidate.
URLCandidate urlCandidate() {
    // The candidate must start the text or follow a character other than an ASCII letter or digit,
    // "@", "$", "#", their fullwidth forms, noncharacters, the BOM or bidi controls. So the "x.co"
    // in "@x.co" is not a candidate.
    const std::u16string preceding =
        u"(^|[^" + kAsciiAlnum + escAll(u"@\uFF20$#\uFF03\uFFFE\uFEFF\uFFFF") + range(0x202A, 0x202E) + u"])";
    const std::u16string domain =
        u"((?:" + kSubdomainLabel + u"\\.)*" + kDomainLabel + u"\\." + kValidDomainChar + u"{2,})";
    const std::u16string protocolToPort = u"(https?://)?" + domain + u"(?::([0-9]+))?";
    const std::u16string path = u"/(?:" + kPathPiece + u")*";
    const std::u16string query = u"\\?" + kQueryChar + u"*" + kQueryEndChar;
    // whole has 8 groups (whole, preceding, URL, protocol, domain, port, path, query) and head has
    // 5; compile() in build() checks these counts.
    return {
        .whole = u"(" + preceding + u"(" + protocolToPort + u"(" + path + u")?(" + query + u")?))",
        .head = preceding + u"(" + protocolToPort + u")",
        .path = path,
        .query = query,
    };
}

// A case-insensitive pattern; `groups` is the number of capture groups the
// extractors read from its matches.
std::unique_ptr<icu::RegexPattern> compile(const char* name, const std::u16string& source,
                                           int32_t groups = 0) {
    UParseError parseError{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(icu::UnicodeString(source.data(), static_cast<int32_t>(source.size())),
                                   UREGEX_CASE_INSENSITIVE, parseError, status));
    // Throws with the pattern's name and ICU's error offset into the assembled source.
    if (U_FAILURE(status) || !pattern) {
        throw std::logic_error(std::string("tweet text pattern ") + name + " does not compile: " +
                               u_errorName(status) + " at offset " + std::to_string(parseError.offset));
    }
    // The matcher is used only to read groupCount, which confirms the pattern has at least the
    // groups its readers expect.
    const std::unique_ptr<icu::RegexMatcher> probe(pattern->matcher(status));
    if (U_FAILURE(status) || !probe || probe->groupCount() < groups) {
        throw std::logic_error(std::string("tweet text pattern ") + name + " lacks the " +
                               std::to_string(groups) + " groups its matches are read by");
    }
    return pattern;
}

icu::UnicodeSet makeSet(const char* name, const std::u16string& source) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet result(icu::UnicodeString(source.data(), static_cast<int32_t>(source.size())), status);
    if (U_FAILURE(status)) {
        throw std::logic_error(std::string("tweet text character set ") + name +
                               " is invalid: " + u_errorName(status));
    }
    return result;
}

// The set and everything a case-insensitive match lets it stand for.
icu::UnicodeSet caseClosed(const icu::UnicodeSet& base) {
    // Unites the case-insensitive closure with the full case mappings and drops multi-character
    // strings, so only single code points remain.
    icu::UnicodeSet folded(base);
    folded.closeOver(USET_CASE_INSENSITIVE);
    icu::UnicodeSet mapped(base);
    mapped.closeOver(USET_ADD_CASE_MAPPINGS);
    folded.addAll(mapped);
    folded.removeAllStrings();
    return folded;
}

// The characters a case-insensitive pattern's bracket expression matches:
// the expression's own and those of their case variants that ICU's
// case-insensitive matching accepts, asked of ICU itself.
icu::UnicodeSet caseInsensitiveClass(const char* name, const std::u16string& source) {
    icu::UnicodeSet matched = makeSet(name, source);
    // Only case variants that are not already in the set need testing.
    icu::UnicodeSet variants = caseClosed(matched);
    variants.removeAll(matched);
    // Each remaining variant is matched alone against the same bracket expression compiled
    // case-insensitively. Only the variants ICU accepts are added, so the set mirrors the pattern
    // exactly.
    const std::unique_ptr<icu::RegexPattern> pattern = compile(name, source);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    for (int32_t range = 0; U_SUCCESS(status) && matcher && range < variants.getRangeCount(); ++range) {
        for (UChar32 c = variants.getRangeStart(range); c <= variants.getRangeEnd(range); ++c) {
            const icu::UnicodeString character(c);  // the matcher reads it in place
            matcher->reset(character);
            if (matcher->matches(status)) {
                matched.add(c);
            }
        }
    }
    // A failure during the loop ends it early; this check turns that failure into an exception
    // instead of returning a partial set.
    if (U_FAILURE(status) || !matcher) {
        throw std::logic_error(std::string("tweet text character set ") + name +
                               " cannot be matched: " + u_errorName(status));
    }
    return matched;
}

Patterns build() {
    Patterns p;
    const std::u16string tld = topLevelDomain();
    // Anchored with \A, this pattern tests only what starts at the search position: an at sign, a
    // Latin accented letter or "://".
    const std::u16string endMention = u"\\A(?:[@\\uFF20]|[" + kLatinAccents + u"]|://)";

    const URLCandidate candidate = urlCandidate();
    p.simplifiedValidURL = compile("simplifiedValidURL", candidate.whole, 8);
    p.candidateHead = compile("candidateHead", candidate.head, 5);
    p.candidatePath = compile("candidatePath", candidate.path);
    p.candidateQuery = compile("candidateQuery", candidate.query);
    p.URLForValidation = compile(
        "URLForValidation", u"\\A(?:" + kSubdomainLabel + u"\\.)*" + kDomainLabel + u"\\." + tld + u"\\z");
    // The lookahead requires the top-level domain to be followed by the end of text or by a
    // character that is not an ASCII letter, digit or "@".
    p.validASCIIDomain = compile("validASCIIDomain", u"(?:[a-z0-9][a-z0-9" + escAll(u"-_") + kLatinAccents +
                                                         u"]*\\.)+" + tld + u"(?=\\z|[^a-z0-9@])");
    p.invalidShortDomain =
        compile("invalidShortDomain", u"\\A" + kDomainLabel + u"\\." + countryCodeDomain() + u"\\z");
    p.validSpecialShortDomain =
        compile("validSpecialShortDomain", u"\\A" + kDomainLabel + u"\\.(?:co|tv)\\z");
    p.validTCOURL = compile("validTCOURL", u"https?://t\\.co/[a-z0-9]+");
    // Group 1 is the hashtag itself. A following U+FE0F or U+20E3 rules it out, and at least one
    // letter or mark is required, so "#123" is not a hashtag.
    p.validHashtag = compile("validHashtag",
                             u"(?:^|$|[^&" + kHashtagChars + u"])([#\\uFF03](?!\\uFE0F|\\u20E3)[" +
                                 kHashtagChars + u"]*[\\p{L}\\p{M}][" + kHashtagChars + u"]*)",
                             1);
    p.endHashtag = compile("endHashtag", u"\\A(?:[#\\uFF03]|://)");
    p.validSymbol = compile(
        "validSymbol",
        u"(?:^|[" + kSpaces + u"])(\\$[a-z]{1,6}(?:[._][a-z]{1,2})?)(?=$|\\s|[" + kPunctuation + u"])", 1);
    // The name has 1 to 20 ASCII word characters. The optional list name starts with a letter and
    // has up to 25 characters in all.
    p.validMentionOrList =
        compile("validMentionOrList",
                u"((?:[^a-zA-Z0-9_!#$%&*@\uFF20]|^|(?:^|[^a-zA-Z0-9_+~.-])RT:?))([@\uFF20])"
                u"([a-zA-Z0-9_]{1,20})(/[a-zA-Z][a-zA-Z0-9_\\-]{0,24})?",
                4);
    // Group 1 is the replied name, matched only at the start of the text after optional spaces.
    p.validReply = compile("validReply", u"\\A[" + kSpaces + u"]*[@\\uFF20]([a-z0-9_]{1,20})", 1);
    p.endMention = compile("endMention", endMention);

    p.invalidURLWithoutProtocolPrecedingChars =
        makeSet("invalidURLWithoutProtocolPrecedingChars", set(escAll(u"-_./")));
    p.validHashtagBoundaryChars =
        makeSet("validHashtagBoundaryChars", u"[^\\p{L}\\p{M}\\p{Nd}" + kHashtagSpecials + esc('&') + u"]");

    p.validDomainChars = makeSet("validDomainChars", kValidDomainChar);
    // The copy is made and extended before any set is frozen, because a frozen set cannot be
    // changed.
    p.domainRunChars = p.validDomainChars;
    p.domainRunChars.add(u'-').add(u'_').add(u'.');
    // Case closure here covers the variants that case-insensitive matching of the candidate
    // patterns lets through.
    p.urlTailChars = caseClosed(makeSet("urlTailChars", u"[" + kPathChar + kPathEndChar + kQueryChar +
                                                            kQueryEndChar + escAll(u"htps:/?()") + u"0-9]"));

    p.asciiLabelStartChars = caseInsensitiveClass("asciiLabelStartChars", set(kAsciiAlnum));
    p.asciiLabelChars =
        caseInsensitiveClass("asciiLabelChars", set(kAsciiAlnum + escAll(u"-_") + kLatinAccents));

    // Frozen sets are read-only, and freezing comes last so that the additions above still apply.
    p.invalidURLWithoutProtocolPrecedingChars.freeze();
    p.validHashtagBoundaryChars.freeze();
    p.validDomainChars.freeze();
    p.domainRunChars.freeze();
    p.urlTailChars.freeze();
    p.asciiLabelStartChars.freeze();
    p.asciiLabelChars.freeze();
    return p;
}

}  // namespace

const Patterns& patterns() {
    // A function-local static is initialised exactly once even under concurrent first calls. If
    // build() throws, the next call tries again.
    static const Patterns shared = build();
    return shared;
}

}  // namespace qf::tweettext

namespace qf {

using tweettext::patterns;

const icu::RegexPattern& TweetText::simplifiedValidURLRegexp() { return *patterns().simplifiedValidURL; }
const icu::RegexPattern& TweetText::URLRegexpForValidation() { return *patterns().URLForValidation; }
const icu::RegexPattern& TweetText::validASCIIDomainRegexp() { return *patterns().validASCIIDomain; }
const icu::RegexPattern& TweetText::invalidShortDomainRegexp() { return *patterns().invalidShortDomain; }
const icu::RegexPattern& TweetText::validSpecialShortDomainRegexp() {
    return *patterns().validSpecialShortDomain;
}
const icu::RegexPattern& TweetText::validTCOURLRegexp() { return *patterns().validTCOURL; }
const icu::RegexPattern& TweetText::validHashtagRegexp() { return *patterns().validHashtag; }
const icu::RegexPattern& TweetText::endHashtagRegexp() { return *patterns().endHashtag; }
const icu::RegexPattern& TweetText::validSymbolRegexp() { return *patterns().validSymbol; }
const icu::RegexPattern& TweetText::validMentionOrListRegexp() { return *patterns().validMentionOrList; }
const icu::RegexPattern& TweetText::validReplyRegexp() { return *patterns().validReply; }
const icu::RegexPattern& TweetText::endMentionRegexp() { return *patterns().endMention; }
const icu::RegexPattern& TweetText::validDomainSucceedingCharRegexp() { return *patterns().endMention; }
const icu::UnicodeSet& TweetText::invalidURLWithoutProtocolPrecedingCharSet() {
    return patterns().invalidURLWithoutProtocolPrecedingChars;
}
const icu::UnicodeSet& TweetText::validHashtagBoundaryCharacterSet() {
    return patterns().validHashtagBoundaryChars;
}

}  // namespace qf
