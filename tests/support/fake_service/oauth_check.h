#pragma once

// The fake service's own OAuth 1.0a signature check (RFC 5849), written
// independently of the client's signer: it decodes every parameter first and
// re-encodes it, sorts by name then value, and computes HMAC-SHA1 with OpenSSL.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qf::test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// RFC 3986 percent-encoding (unreserved characters stay plain).
std::string rfc3986Encode(std::string_view text);

// Decodes %XX escapes; with plusIsSpace, "+" becomes a space (form bodies and
// queries). Malformed escapes are kept as they are.
std::string percentDecode(std::string_view text, bool plusIsSpace);

// Splits an application/x-www-form-urlencoded text into decoded pairs.
Pairs parseForm(std::string_view text);

// Parses `OAuth a="b", c="d"` into decoded pairs; none when it is not an OAuth
// header. With alreadyDecoded the values are taken as they stand (cpp-httplib
// percent-decodes header values as it reads them).
std::optional<Pairs> parseOAuthHeader(std::string_view header, bool alreadyDecoded = false);

// The signature base string of RFC 5849 section 3.4.1 from decoded parameters.
std::string signatureBaseString(std::string_view method, std::string_view baseURI,
                                const Pairs& decodedParameters);

// Base64 of HMAC-SHA1(key, message), computed with OpenSSL.
std::string hmacSha1Base64(std::string_view key, std::string_view message);

// The signature that the parameters should carry.
std::string expectedSignature(std::string_view method, std::string_view baseURI,
                              const Pairs& decodedParameters, std::string_view consumerSecret,
                              std::string_view tokenSecret);

}  // namespace qf::test
