/*
 * Computes SHA-1 over bytes fed in pieces. SHA1Context gathers input into 64-byte blocks and
 * passes every full block to one compression function. That function is chosen from the CPU on
 * first use and kept in a process-wide atomic pointer that SHA1::setImplementation can switch.
 * finish() pads the last block, appends the bit length and reads the five state words out
 * big-endian.
 */
#include "api/core/sha1.h"

#include <atomic>
#include <cstring>

#include "api/core/sha1_blocks.h"

namespace qf {
namespace sha1_blocks {
namespace {

// Called only with n of 1, 5 or 30, so neither shift count is 0 or 32.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

std::uint32_t loadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

}  // namespace

void compressPortable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks) {
    for (; blocks > 0; --blocks, data += 64) {
        std::uint32_t w[16];
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = loadBigEndian(data + 4 * i);
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
        const auto step = [&](std::uint32_t f, std::uint32_t k, std::uint32_t word) {
            const std::uint32_t t = rotl(a, 5) + f + e + k + word;
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = t;
        };
        // The message schedule in a ring of 16 words.
        const auto next = [&](int i) {
            // Slots (i+13), (i+8), (i+2) and i modulo 16 hold words i-3, i-8, i-14 and i-16. At i
            // = 16, words 13, 8, 2 and 0 make the new word, which is stored over word 0.
            w[i & 15] = rotl(w[(i + 13) & 15] ^ w[(i + 8) & 15] ^ w[(i + 2) & 15] ^ w[i & 15], 1);
            return w[i & 15];
        };
        // The first 16 rounds use the loaded words as they are.
        for (const std::uint32_t word : w) step((b & c) | (~b & d), 0x5A827999u, word);
        for (int i = 16; i < 20; ++i) step((b & c) | (~b & d), 0x5A827999u, next(i));
        for (int i = 20; i < 40; ++i) step(b ^ c ^ d, 0x6ED9EBA1u, next(i));
        for (int i = 40; i < 60; ++i) step((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, next(i));
        for (int i = 60; i < 80; ++i) step(b ^ c ^ d, 0xCA62C1D6u, next(i));
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
    }
}

}  // namespace sha1_blocks

namespace {

sha1_blocks::Compress initialCompress() {
    return sha1_blocks::shaExtensionsAvailable() ? sha1_blocks::compressWithExtensions
                                                 : sha1_blocks::compressPortable;
}

std::atomic<sha1_blocks::Compress>& activeCompress() {
    // A function-local static is initialised once, thread-safely, on first use; because it is
    // atomic, setImplementation can switch it while other threads hash.
    static std::atomic<sha1_blocks::Compress> compress{initialCompress()};
    return compress;
}

}  // namespace

SHA1Context::SHA1Context() : state_{0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u} {}

void SHA1Context::update(ByteView data) {
    // Loaded once per call, so one update uses a single compression throughout.
    const sha1_blocks::Compress compress = activeCompress().load(std::memory_order_relaxed);
    length_ += data.size();
    const std::uint8_t* p = data.data();
    std::size_t size = data.size();
    if (buffered_ > 0) {
        const std::size_t take = std::min(size, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, p, take);
        buffered_ += take;
        p += take;
        size -= take;
        // Still short of a full block: everything was buffered and nothing is compressed yet.
        if (buffered_ < buffer_.size()) {
            return;
        }
        compress(state_, buffer_.data(), 1);
        buffered_ = 0;
    }
    // Whole blocks are compressed straight from the input without copying; 150 bytes with an empty
    // buffer give two blocks and 22 buffered bytes.
    if (size >= 64) {
        compress(state_, p, size / 64);
        p += size / 64 * 64;
        size %= 64;
    }
    if (size > 0) {
        std::memcpy(buffer_.data(), p, size);
        buffered_ = size;
    }
}

SHA1Context::Digest SHA1Context::finish() {
    const sha1_blocks::Compress compress = activeCompress().load(std::memory_order_relaxed);
    const std::uint64_t bits = length_ * 8;
    // buffered_ is below 64 here because update flushes a full buffer, so the 0x80 marker always
    // fits.
    buffer_[buffered_++] = 0x80;
    // The last eight bytes hold the length. With 60 bytes buffered the marker lands at 60 and an
    // extra zero-padded block must follow, while with 55 it lands at 55 and the length still fits.
    if (buffered_ > 56) {
        std::memset(buffer_.data() + buffered_, 0, 64 - buffered_);
        compress(state_, buffer_.data(), 1);
        buffered_ = 0;
    }
    std::memset(buffer_.data() + buffered_, 0, 56 - buffered_);
    for (std::size_t i = 0; i < 8; ++i) {
        // The bit length goes in big-endian at bytes 56 to 63.
        buffer_[56 + i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    compress(state_, buffer_.data(), 1);
    buffered_ = 0;
    Digest digest{};
    for (std::size_t i = 0; i < 5; ++i) {
        digest[4 * i] = static_cast<std::uint8_t>(state_[i] >> 24);
        digest[4 * i + 1] = static_cast<std::uint8_t>(state_[i] >> 16);
        digest[4 * i + 2] = static_cast<std::uint8_t>(state_[i] >> 8);
        digest[4 * i + 3] = static_cast<std::uint8_t>(state_[i]);
    }
    return digest;
}

SHA1::Digest SHA1::calculate() const {
    SHA1Context context;
    context.update(message);
    return context.finish();
}

bool SHA1::shaExtensionsAvailable() { return sha1_blocks::shaExtensionsAvailable(); }

// Anything other than the portable pointer counts as the extensions.
SHA1::Implementation SHA1::implementation() {
    return activeCompress().load() == sha1_blocks::compressPortable ? Implementation::portable
                                                                    : Implementation::shaExtensions;
}

bool SHA1::setImplementation(Implementation implementation) {
    if (implementation == Implementation::shaExtensions) {
        if (!shaExtensionsAvailable()) {
            return false;
        }
        activeCompress().store(sha1_blocks::compressWithExtensions);
    } else {
        activeCompress().store(sha1_blocks::compressPortable);
    }
    return true;
}

}  // namespace qf
