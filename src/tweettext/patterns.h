#pragma once

#include <memory>

#include <unicode/regex.h>
#include <unicode/uniset.h>

namespace qf::tweettext {

// The compiled patterns and character sets, built once per process and
// immutable afterwards. RegexPattern and frozen UnicodeSet are safe to share
// between threads; each search makes its own matcher.
struct Patterns {
    std::unique_ptr<icu::RegexPattern> simplifiedValidURL;
    std::unique_ptr<icu::RegexPattern> URLForValidation;
    std::unique_ptr<icu::RegexPattern> validASCIIDomain;
    std::unique_ptr<icu::RegexPattern> invalidShortDomain;
    std::unique_ptr<icu::RegexPattern> validSpecialShortDomain;
    std::unique_ptr<icu::RegexPattern> validTCOURL;
    std::unique_ptr<icu::RegexPattern> validHashtag;
    std::unique_ptr<icu::RegexPattern> endHashtag;
    std::unique_ptr<icu::RegexPattern> validSymbol;
    std::unique_ptr<icu::RegexPattern> validMentionOrList;
    std::unique_ptr<icu::RegexPattern> validReply;
    std::unique_ptr<icu::RegexPattern> endMention;  // also what may not follow a domain

    // simplifiedValidURL in three parts that match one after the other, so
    // that a candidate's path and query are read only when the result
    // depends on them (see candidate_finder.h): everything up to the port
    // (groups: preceding character, URL, protocol, domain, port), the path,
    // the query.
    std::unique_ptr<icu::RegexPattern> candidateHead;
    std::unique_ptr<icu::RegexPattern> candidatePath;
    std::unique_ptr<icu::RegexPattern> candidateQuery;

    icu::UnicodeSet invalidURLWithoutProtocolPrecedingChars;
    icu::UnicodeSet validHashtagBoundaryChars;

    // For narrowing the URL candidate search (see candidate_finder.h):
    // characters a domain may hold (valid domain characters, "-", "_", "."),
    icu::UnicodeSet domainRunChars;
    // the valid domain characters alone,
    icu::UnicodeSet validDomainChars;
    // and every character the candidate pattern can match after its first
    // character outside the domain (protocol, port, path, query), closed
    // over case as the case-insensitive patterns are.
    icu::UnicodeSet urlTailChars;

    // For the ASCII domain search (see ascii_domain_search.h): exactly the
    // characters that begin and that continue a label of validASCIIDomain,
    // case variants included ("\u212A", the Kelvin sign, is a "k").
    icu::UnicodeSet asciiLabelStartChars;
    icu::UnicodeSet asciiLabelChars;
};

const Patterns& patterns();

}  // namespace qf::tweettext
