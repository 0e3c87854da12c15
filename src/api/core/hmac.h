#pragma once

// HMAC (RFC 2104) over SHA-1, block size 64.

#include <string_view>

#include "api/core/bytes.h"
#include "api/core/sha1.h"

namespace qf {

struct HMAC {
    // The 20-byte HMAC-SHA1 of `message` under `key`. A key longer than 64
    // bytes is hashed first; an empty key acts as 64 zero bytes.
    static SHA1::Digest sha1(ByteView key, ByteView message);
    static SHA1::Digest sha1(std::string_view key, std::string_view message) {
        return sha1(bytesOf(key), bytesOf(message));
    }
};

}  // namespace qf
