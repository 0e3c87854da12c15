#pragma once

// Random (version 4) UUIDs and the process's globally unique strings.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qf {

class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    // A new random UUID, from the installed generator (the system's random
    // source unless a test replaced it).
    UUID();
    explicit UUID(const Bytes& bytes) : bytes_(bytes) {}

    // Reads the 36-character text form (either case); nullopt when malformed.
    static std::optional<UUID> fromString(std::string_view text);

    // The text form the platform prints: upper-case hexadecimal in groups of
    // 8, 4, 4, 4 and 12 joined by "-".
    std::string uuidString() const;
    const Bytes& bytes() const { return bytes_; }

    friend bool operator==(const UUID&, const UUID&) = default;

private:
    Bytes bytes_;
};

// A fresh text for every call, unique across processes and hosts: a random
// UUID, the process id and a per-process counter, in upper-case hexadecimal.
std::string globallyUniqueString();

using UUIDGenerator = std::function<UUID::Bytes()>;

// Replaces the source of new UUIDs until destroyed (tests use it for
// predictable nonces and file names), then restores the previous one.
class ScopedUUIDGenerator {
public:
    explicit ScopedUUIDGenerator(UUIDGenerator generator);
    ~ScopedUUIDGenerator();
    ScopedUUIDGenerator(const ScopedUUIDGenerator&) = delete;
    ScopedUUIDGenerator& operator=(const ScopedUUIDGenerator&) = delete;

private:
    std::shared_ptr<const UUIDGenerator> previous_;
};

}  // namespace qf
