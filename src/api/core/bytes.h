#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qf {

// Raw bytes: request bodies, digests, data parameters.
using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

// The bytes of a text, without copying.
inline ByteView bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace qf
