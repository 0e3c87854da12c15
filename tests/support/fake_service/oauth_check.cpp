/*
 * Checks OAuth 1.0a HMAC-SHA1 signatures for the fake service. Incoming parameters are decoded
 * first: parseForm handles a form body or query, and parseOAuthHeader handles an Authorization
 * header. The caller gathers the decoded pairs into one list. expectedSignature then re-encodes
 * each name and value, sorts and joins them into the base string, and signs that string with a key
 * built from both secrets. No function keeps state between calls.
 */
#include "support/fake_service/oauth_check.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace qf::test {

namespace {

// ASCII letters and digits under the default C locale stay plain, along with the four marks - . _
// ~; every other byte is escaped.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// A return of -1 is how percentDecode recognizes a malformed escape.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

// Escapes byte by byte with uppercase hex. A space (0x20) gives c>>4 = 2 and c&15 = 0, so "%20". A
// multi-byte UTF-8 character becomes one escape per byte, which is why three output bytes are
// reserved per input byte.
std::string rfc3986Encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string percentDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // When either following character is not hex, the % is copied as it stands and scanning
        // goes on at the next character, so "%zz" stays "%zz".
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]);
            int lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plusIsSpace && c == '+' ? ' ' : c);
    }
    return out;
}

// Splits on & and then on the first =. For example, "a=1&&b" gives (a, 1) and (b, empty): empty
// pieces are skipped, and a piece with no = gets an empty value.
Pairs parseForm(std::string_view text) {
    Pairs pairs;
    while (!text.empty()) {
        auto amp = text.find('&');
        std::string_view piece = text.substr(0, amp);
        text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
        if (piece.empty()) continue;
        auto eq = piece.find('=');
        std::string_view name = piece.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view{} : piece.substr(eq + 1);
        pairs.emplace_back(percentDecode(name, true), percentDecode(value, true));
    }
    return pairs;
}

std::optional<Pairs> parseOAuthHeader(std::string_view header, bool alreadyDecoded) {
    header = trim(header);
    // The prefix "OAuth " is matched case-sensitively, after trimming.
    if (header.size() < 6 || header.substr(0, 6) != "OAuth ") return std::nullopt;
    header.remove_prefix(6);
    Pairs pairs;
    while (!header.empty()) {
        auto comma = header.find(',');
        std::string_view item = trim(header.substr(0, comma));
        header = comma == std::string_view::npos ? std::string_view{} : header.substr(comma + 1);
        // Empty items, such as one left by a trailing comma, are skipped. An item with no = or
        // with an unquoted value rejects the whole header.
        if (item.empty()) continue;
        auto eq = item.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string_view name = trim(item.substr(0, eq));
        std::string_view value = trim(item.substr(eq + 1));
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::nullopt;
        value = value.substr(1, value.size() - 2);
        if (alreadyDecoded) {
            pairs.emplace_back(std::string(name), std::string(value));
        } else {
            // Here + stays literal, unlike in form data.
            pairs.emplace_back(percentDecode(name, false), percentDecode(value, false));
        }
    }
    return pairs;
}

std::string signatureBaseString(std::string_view method, std::string_view baseURI,
                                const Pairs& decodedParameters) {
    Pairs encoded;
    encoded.reserve(decodedParameters.size());
    for (const auto& [name, value] : decodedParameters) {
        encoded.emplace_back(rfc3986Encode(name), rfc3986Encode(value));
    }
    std::sort(encoded.begin(), encoded.end());  // by name, then by value
    std::string normalized;
    for (const auto& [name, value] : encoded) {
        if (!normalized.empty()) normalized.push_back('&');
        normalized += name;
        normalized.push_back('=');
        normalized += value;
    }
    std::string base(method);
    base.push_back('&');
    base += rfc3986Encode(baseURI);
    base.push_back('&');
    base += rfc3986Encode(normalized);
    return base;
}

std::string hmacSha1Base64(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), &length);
    // SHA-1's 20 bytes encode to 28 characters plus a terminator, well inside this buffer. The
    // terminator is not counted in written.
    std::array<unsigned char, std::size_t{4} * EVP_MAX_MD_SIZE> encoded{};
    int written = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(length));
    return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(written));
}

std::string expectedSignature(std::string_view method, std::string_view baseURI,
                              const Pairs& decodedParameters, std::string_view consumerSecret,
                              std::string_view tokenSecret) {
    // Each secret is encoded before the join, so an & inside a secret becomes %26 and cannot be
    // mistaken for the separator.
    std::string key = rfc3986Encode(consumerSecret) + "&" + rfc3986Encode(tokenSecret);
    return hmacSha1Base64(key, signatureBaseString(method, baseURI, decodedParameters));
}

}  // namespace qf::test
