#pragma once

#include <string>
#include <string_view>

namespace qf {

// Base64 of HMAC-SHA1(key, message), over the UTF-8 bytes of both texts.
std::string hmacSha1Base64(std::string_view key, std::string_view message);

}  // namespace qf
