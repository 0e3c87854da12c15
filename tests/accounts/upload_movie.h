#pragma once

// The movie files the upload tests and the upload benchmark send: bytes from
// a fixed pseudo-random sequence, so that every run sends the same file.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/temp_home.h"

namespace qf::test {

// The deterministic bytes of a test movie of `size` bytes.
inline std::string movieBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 0x12345678;
    for (auto& byte : bytes) {
        state = state * 1'664'525u + 1'013'904'223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// Writes movieBytes(size) into the temporary home and returns its path.
inline std::filesystem::path writeMovie(std::size_t size, const std::string& name = "movie.mp4") {
    auto path = TempHome::path() / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const auto bytes = movieBytes(size);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

}  // namespace qf::test
