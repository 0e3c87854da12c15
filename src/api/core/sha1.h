#pragma once

// SHA-1 (FIPS 180-4). The digest is 20 raw bytes. On x86 CPUs with the SHA
// extensions the compression runs on them; elsewhere a portable build runs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "api/core/bytes.h"

namespace qf {

// Incremental SHA-1: feed bytes with update(), then take the digest once.
class SHA1Context {
public:
    using Digest = std::array<std::uint8_t, 20>;

    SHA1Context();
    void update(ByteView data);
    void update(std::string_view data) { update(bytesOf(data)); }
    // Pads, finishes and returns the digest; the context is spent afterwards.
    Digest finish();

private:
    std::uint32_t state_[5];
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0;  // bytes hashed so far
};

// SHA1(message).calculate(): the digest of `message`. The structure only
// views the message; it must outlive the call.
struct SHA1 {
    using Digest = SHA1Context::Digest;

    ByteView message;

    explicit SHA1(ByteView message) : message(message) {}
    explicit SHA1(std::string_view message) : message(bytesOf(message)) {}

    Digest calculate() const;

    // Which compression runs. Chosen once from the CPU; tests switch it to
    // exercise both.
    enum class Implementation { portable, shaExtensions };
    static bool shaExtensionsAvailable();
    static Implementation implementation();
    // Returns false (and changes nothing) when the CPU lacks the extensions.
    static bool setImplementation(Implementation implementation);
};

}  // namespace qf
