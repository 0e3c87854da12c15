// Percent-encoding, query strings and the URL helpers of the HTTP layer.
// Percent-encoding leaves only unreserved characters (and brackets, when
// asked) plain and decodes back to its input; an encoded query string reads
// back, through the form parser, as its encoded pairs, and through the
// decoding form parser as its pairs; the form parser takes any text; a
// resolved URL is always one the URL session can send.

#include "api/core/parameters.h"
#include "api/core/url.h"
#include "fuzz_support.h"

namespace {

using qf::fuzz::check;
using qf::fuzz::Input;

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;  // the encoder writes upper-case digits only
}

// The decoded text, or none when `encoded` holds anything but plain
// characters allowed by `brackets` and "%" with two upper-case digits.
std::optional<std::string> decoded(std::string_view encoded, bool bracketsPlain) {
    std::string text;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (isUnreserved(c) || (bracketsPlain && (c == '[' || c == ']'))) {
            text.push_back(c);
            continue;
        }
        if (c != '%' || i + 2 >= encoded.size() || hexValue(encoded[i + 1]) < 0 ||
            hexValue(encoded[i + 2]) < 0) {
            return std::nullopt;
        }
        const int byte = hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2]);
        if (isUnreserved(static_cast<char>(byte)) || (bracketsPlain && (byte == '[' || byte == ']'))) {
            return std::nullopt;  // encoded although it could stay plain
        }
        text.push_back(static_cast<char>(byte));
        i += 2;
    }
    return text;
}

qf::ParameterValue parameterValue(Input& input) {
    switch (input.byte() % 6) {
    case 0: return input.integer<std::int64_t>();
    case 1: return input.integer<std::uint64_t>();
    case 2: return input.real();
    case 3: return input.flag();
    case 4: {
        const std::string bytes = input.text();
        return qf::Bytes(bytes.begin(), bytes.end());
    }
    default: return input.text();
    }
}

void checkPercentEncoding(std::string_view text, bool encodeBrackets) {
    const std::string encoded = qf::percentEncoded(text, encodeBrackets);
    const auto back = decoded(encoded, !encodeBrackets);
    check(back.has_value(), "percent-encoding leaves only unreserved characters plain");
    check(*back == text, "percent-encoding decodes to its input");
}

void checkQueryString(Input& input) {
    qf::Parameters parameters;
    for (std::size_t n = input.below(6); n > 0; --n) {
        std::string key = input.text(16);
        parameters.insert_or_assign(std::move(key), parameterValue(input));
    }
    qf::StringMap expected;
    qf::StringMap pairs;
    for (const auto& [key, value] : parameters) {
        const std::string* text = value.text();
        const std::string plain = text ? *text : value.textForm();
        const std::string encodedValue = qf::percentEncoded(plain, true);
        if (!key.empty() && !encodedValue.empty()) {
            expected.emplace(qf::percentEncoded(key, true), encodedValue);
            pairs.emplace(key, plain);
        }
    }
    const std::string query = qf::urlEncodedQueryString(parameters);
    check(qf::parametersFromQueryString(query) == expected,
          "an encoded query string reads back as its encoded pairs");
    check(qf::parametersFromFormQuery(query) == pairs, "an encoded query string decodes back to its pairs");
}

void checkFormParser(std::string_view text) {
    const qf::StringMap pairs = qf::parametersFromQueryString(text);
    for (const auto& [key, value] : pairs) {
        check(!key.empty() && !value.empty(), "no pair with an empty key or value");
        check(key.find('=') == std::string::npos, "a key ends at the first \"=\"");
        check(value.find('&') == std::string::npos, "a value ends at the first \"&\"");
    }
    check(qf::parametersFromFormQuery(text).size() <= pairs.size(), "decoding makes no pairs of its own");
}

void checkURLs(Input& input) {
    const std::string base = input.text();
    const std::string path = input.text();
    if (const auto resolved = qf::urlByResolvingPath(base, path)) {
        check(qf::isUsableHTTPURL(*resolved), "a resolved URL is usable");
    }
    const std::string query = input.text(16);
    const std::string appended = qf::urlAppendingQueryString(base, query);
    if (query.empty()) {
        check(appended == base, "an empty query leaves the URL alone");
    } else {
        check(appended.ends_with(query), "the query comes last");
        check(appended.size() >= query.size() + 1, "a separator comes before the query");
        const char separator = appended[appended.size() - query.size() - 1];
        check(separator == '?' || separator == '&', "the query follows \"?\" or \"&\"");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    switch (input.byte() % 4) {
    case 0: {
        const bool encodeBrackets = input.flag();
        checkPercentEncoding(input.rest(), encodeBrackets);
        break;
    }
    case 1: checkQueryString(input); break;
    case 2: checkFormParser(input.rest()); break;
    default: checkURLs(input); break;
    }
    return 0;
}
