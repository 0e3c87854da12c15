#pragma once

// Shared by the fuzz targets: reading typed values off the input, and checks
// that stop the run with a message (libFuzzer keeps the input that failed).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace qf::fuzz {

// Ends the run when a property does not hold.
inline void check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

// Hands out the input's bytes as values, front to back; once the bytes run
// out every value is zero or empty.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : bytes_(data, size) {}

    bool empty() const { return bytes_.empty(); }

    std::uint8_t byte() {
        if (bytes_.empty()) {
            return 0;
        }
        const std::uint8_t value = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return value;
    }

    bool flag() { return (byte() & 1) != 0; }

    // A value in [0, bound).
    std::size_t below(std::size_t bound) {
        return bound == 0 ? 0 : static_cast<std::size_t>(integer<std::uint32_t>()) % bound;
    }

    // The next sizeof(T) bytes, zeros where the input has ended.
    template <class T>
    T integer() {
        T value{};
        const std::size_t taken = std::min(sizeof(T), bytes_.size());
        if (taken > 0) std::memcpy(&value, bytes_.data(), taken);
        bytes_ = bytes_.subspan(taken);
        return value;
    }

    double real() { return integer<double>(); }

    // Up to `limit` bytes: a length byte, then that many bytes.
    std::string text(std::size_t limit = 64) {
        const std::size_t wanted = byte() % (limit + 1);  // before the size: it takes a byte
        const std::size_t length = std::min(wanted, bytes_.size());
        std::string value(reinterpret_cast<const char*>(bytes_.data()), length);
        bytes_ = bytes_.subspan(length);
        return value;
    }

    // Whatever is left.
    std::string_view rest() {
        const std::string_view value(reinterpret_cast<const char*>(bytes_.data()), bytes_.size());
        bytes_ = {};
        return value;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

}  // namespace qf::fuzz
