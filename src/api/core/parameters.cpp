/*
 * Turns parameter maps into query text and parses query text back into maps. Values become text
 * through ParameterValue::textForm, bytes are percent-encoded one at a time against a constant
 * unreserved table, and pairs follow the map's key order. Parsing uses a small UTF-8 scanner that
 * skips white space and splits on "=" and "&"; form parsing decodes only after that split.
 */
#include "api/core/parameters.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "platform/core/file_url.h"

namespace qf {
namespace {

// Gathers several lambdas' call operators into one visitor for std::visit.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A 64-bit integer needs at most 20 characters, so the 32-character buffer always holds the
// result.
template <class T>
std::string decimal(T number) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
    return std::string(buffer.data(), result.ptr);
}

std::string doubleText(double number) {
    if (std::isnan(number)) {
        return "nan";
    }
    if (std::isinf(number)) {
        return number < 0 ? "-inf" : "inf";
    }
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(number);
    // Zero and magnitudes in [1e-4, 1e16) print in fixed notation, the rest in scientific; with no
    // precision given, to_chars writes the shortest text that reads back exactly, so 0.5 gives
    // "0.5" and 1e16 gives "1e+16".
    const bool fixed = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number,
                                      fixed ? std::chars_format::fixed : std::chars_format::scientific);
    std::string text(buffer.data(), result.ptr);
    // A whole number in fixed form has no point, so 1.0 prints "1" and becomes "1.0".
    if (fixed && text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

// ASCII letters, digits and "-", ".", "_", "~": the unreserved set of RFC 3986.
constexpr std::array<bool, 256> unreservedTable() {
    std::array<bool, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) table[static_cast<std::size_t>(c)] = true;
    for (int c = 'a'; c <= 'z'; ++c) table[static_cast<std::size_t>(c)] = true;
    for (int c = '0'; c <= '9'; ++c) table[static_cast<std::size_t>(c)] = true;
    for (char c : {'-', '.', '_', '~'}) table[static_cast<unsigned char>(c)] = true;
    return table;
}
constexpr std::array<bool, 256> kUnreserved = unreservedTable();

void appendEncoded(std::string& out, std::string_view text, bool encodeBrackets) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes are judged one at a time, so "é" (UTF-8 C3 A9) becomes "%C3%A9".
        if (kUnreserved[byte] || (!encodeBrackets && (c == '[' || c == ']'))) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
}

// The scanner's default skip set: Unicode white space and line breaks.
bool isSpaceOrLineBreak(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Decodes the UTF-8 character at `pos`; returns its code point and length.
// A malformed byte is taken alone as a character that is never white space.
std::pair<char32_t, std::size_t> decodeAt(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The lead byte's high bits give the length (110xxxxx two, 1110xxxx three, 11110xxx four); a
    // stray continuation byte or a lead from 0xF8 up yields U+FFFD.
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return {0xFFFD, 1};
    }
    // A truncated sequence, or a following byte not shaped 10xxxxxx, also yields U+FFFD of length
    // 1, so scanning moves on one byte.
    if (pos + length > text.size()) {
        return {0xFFFD, 1};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            return {0xFFFD, 1};
        }
        // Each continuation byte adds six bits: C2 A0 gives (0x02 << 6) | 0x20 = 0xA0, the
        // no-break space.
        value = (value << 6) | (next & 0x3Fu);
    }
    return {value, length};
}

std::size_t skipSpace(std::string_view text, std::size_t pos) {
    while (pos < text.size()) {
        const auto [c, length] = decodeAt(text, pos);
        if (!isSpaceOrLineBreak(c)) {
            break;
        }
        pos += length;
    }
    return pos;
}

// Skips white space, then takes everything up to `stop` (or the end).
std::string_view scanUpTo(std::string_view text, std::size_t& pos, char stop) {
    pos = skipSpace(text, pos);
    // find's npos is clamped to the end. Only leading white space is dropped, so " a =1" yields
    // the key "a " with its space.
    const std::size_t end = std::min(text.find(stop, pos), text.size());
    const std::string_view found = text.substr(pos, end - pos);
    pos = end;
    return found;
}

// Skips white space, then one `c` if it is next.
void scanChar(std::string_view text, std::size_t& pos, char c) {
    pos = skipSpace(text, pos);
    if (pos < text.size() && text[pos] == c) {
        ++pos;
    }
}

}  // namespace

// Raw data is only counted, never rendered: three bytes give "3 bytes".
std::string ParameterValue::textForm() const {
    return std::visit(Overloaded{
                          [](const std::string& text) { return text; },
                          [](std::int64_t number) { return decimal(number); },
                          [](std::uint64_t number) { return decimal(number); },
                          [](double number) { return doubleText(number); },
                          [](bool flag) { return std::string(flag ? "true" : "false"); },
                          [](const Bytes& data) { return decimal(data.size()) + " bytes"; },
                      },
                      storage_);
}

std::string percentEncoded(std::string_view text, bool encodeBrackets) {
    std::string out;
    // The extra half covers the two added characters for one byte in four; beyond that the string
    // grows on its own.
    out.reserve(text.size() + text.size() / 2);
    appendEncoded(out, text, encodeBrackets);
    return out;
}

std::string urlEncodedQueryString(const Parameters& parameters) {
    std::string out;
    for (const auto& [key, value] : parameters) {
        if (!out.empty()) {
            out.push_back('&');
        }
        appendEncoded(out, key, true);
        out.push_back('=');
        // Text is encoded straight from the stored string; other kinds go through textForm first.
        if (const std::string* text = value.text()) {
            appendEncoded(out, *text, true);
        } else {
            appendEncoded(out, value.textForm(), true);
        }
    }
    return out;
}

std::string queryString(const Parameters& parameters) {
    std::string out;
    for (const auto& [key, value] : parameters) {
        if (!out.empty()) {
            out.push_back('&');
        }
        // Nothing is escaped, so a "&" or "=" inside a key or value appears as is.
        out += key;
        out.push_back('=');
        out += value.textForm();
    }
    return out;
}

bool isOAuthParameter(std::string_view key) { return key.starts_with("oauth_"); }

Parameters nonOAuthParameters(const Parameters& parameters) {
    Parameters kept;
    for (const auto& [key, value] : parameters) {
        if (!isOAuthParameter(key)) {
            // Keys arrive sorted, so hinting the end makes each insertion amortised constant
            // rather than a tree search.
            kept.emplace_hint(kept.end(), key, value);
        }
    }
    return kept;
}

Parameters merged(const Parameters& left, const Parameters& right) {
    Parameters result = left;
    for (const auto& [key, value] : right) {
        result.insert_or_assign(key, value);
    }
    return result;
}

StringMap stringifiedDictionary(const Parameters& parameters) {
    StringMap result;
    for (const auto& [key, value] : parameters) {
        result.emplace_hint(result.end(), key, value.textForm());
    }
    return result;
}

StringMap parametersFromQueryString(std::string_view text) {
    StringMap result;
    std::size_t pos = 0;
    // Each pass consumes at least one character, so the loop ends. For example, "a=1&b=&c=3" gives
    // a=1 and c=3 in the map, and "x=1=2" gives x with "1=2", because a value runs to the next
    // "&".
    while (skipSpace(text, pos) < text.size()) {
        const std::string_view key = scanUpTo(text, pos, '=');
        scanChar(text, pos, '=');
        const std::string_view value = scanUpTo(text, pos, '&');
        scanChar(text, pos, '&');
        if (!key.empty() && !value.empty()) {
            result.insert_or_assign(std::string(key), std::string(value));
        }
    }
    return result;
}

StringMap parametersFromFormQuery(std::string_view text) {
    StringMap result;
    for (const auto& [key, value] : parametersFromQueryString(text)) {
        // Decoding after the split means an encoded "%26" cannot break a pair. If two encoded keys
        // decode alike, the one sorting later in the parsed map wins.
        result.insert_or_assign(percentDecoded(key, true), percentDecoded(value, true));
    }
    return result;
}

}  // namespace qf
