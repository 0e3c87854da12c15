#pragma once

// The SHA-1 compression function over whole 64-byte blocks, in two builds:
// portable C++ and the x86 SHA extensions.

#include <cstddef>
#include <cstdint>

namespace qf::sha1_blocks {

using Compress = void (*)(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);

void compressPortable(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
// Only when shaExtensionsAvailable().
void compressWithExtensions(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks);
// Whether this CPU has the SHA extensions (and the SSSE3 and SSE4.1 they need here).
bool shaExtensionsAvailable();

}  // namespace qf::sha1_blocks
