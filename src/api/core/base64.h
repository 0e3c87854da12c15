#pragma once

// Base64 (RFC 4648, section 4): the standard alphabet, "=" padding, no line
// breaks.

#include <optional>
#include <string>
#include <string_view>

#include "api/core/bytes.h"

namespace qf {

std::string base64Encoded(ByteView data);
inline std::string base64Encoded(std::string_view data) { return base64Encoded(bytesOf(data)); }

// The decoded bytes, or nothing for text that is not canonical Base64: a
// length that is not a multiple of four, a character outside the alphabet
// (white space included), misplaced padding, or non-zero unused bits.
std::optional<Bytes> base64Decoded(std::string_view text);

}  // namespace qf
