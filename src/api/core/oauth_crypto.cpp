/*
 * Signs a message with HMAC-SHA1 under the key and returns the 20-byte digest as Base64 text.
 */
#include "api/core/oauth_crypto.h"

#include "api/core/base64.h"
#include "api/core/hmac.h"

namespace qf {

std::string hmacSha1Base64(std::string_view key, std::string_view message) {
    const auto digest = HMAC::sha1(key, message);
    return base64Encoded(ByteView(digest.data(), digest.size()));
}

}  // namespace qf
