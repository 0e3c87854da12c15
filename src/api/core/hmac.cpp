/*
 * Computes HMAC-SHA1 in three steps: fit the key into a 64-byte block, hash the inner-padded block
 * with the message, then hash the outer-padded block with that inner digest.
 */
#include "api/core/hmac.h"

#include <array>
#include <cstring>

namespace qf {

SHA1::Digest HMAC::sha1(ByteView key, ByteView message) {
    constexpr std::size_t kBlockSize = 64;
    std::array<std::uint8_t, kBlockSize> block{};
    // A key longer than the block is replaced by its 20-byte SHA-1, and the rest of the block
    // stays zero.
    if (key.size() > kBlockSize) {
        const SHA1::Digest hashed = SHA1(key).calculate();
        std::memcpy(block.data(), hashed.data(), hashed.size());
    } else if (!key.empty()) {
        std::memcpy(block.data(), key.data(), key.size());
    }

    std::array<std::uint8_t, kBlockSize> pad{};
    for (std::size_t i = 0; i < kBlockSize; ++i) {
        pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x36);
    }
    SHA1Context inner;
    inner.update(ByteView(pad));
    inner.update(message);
    const SHA1::Digest innerDigest = inner.finish();

    for (std::size_t i = 0; i < kBlockSize; ++i) {
        pad[i] = static_cast<std::uint8_t>(block[i] ^ 0x5C);
    }
    SHA1Context outer;
    outer.update(ByteView(pad));
    outer.update(ByteView(innerDigest));
    return outer.finish();
}

}  // namespace qf
