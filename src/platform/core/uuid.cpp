/*
 * Makes version-4 UUIDs from the system's random bytes, or from a generator installed by
 * ScopedUUIDGenerator, and converts them to and from their 36-character text. The installed
 * generator sits in a mutex-guarded shared pointer. nextBytes copies that pointer under the lock
 * and calls it outside, so a generator swapped out meanwhile stays alive until it returns. Each
 * scope restores the generator it replaced, so nested scopes restore correctly only when destroyed
 * in reverse order of creation.
 */
#include "platform/core/uuid.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include <sys/random.h>
#include <unistd.h>

namespace qf {
namespace {

constinit std::mutex gGeneratorMutex;
constinit std::shared_ptr<const UUIDGenerator> gGenerator;  // empty: the system's random source

UUID::Bytes randomVersion4() {
    UUID::Bytes bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may fill fewer bytes than asked, so the loop resumes at filled; an interrupted
        // call is simply retried.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::perror("getrandom");
            std::abort();  // no source of randomness: nothing safe to do
        }
        filled += static_cast<std::size_t>(got);
    }
    // Keeps the low nibble of byte 6 and the low six bits of byte 8. For example, A7 becomes 47
    // and F3 becomes B3.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return bytes;
}

UUID::Bytes nextBytes() {
    std::shared_ptr<const UUIDGenerator> generator;
    {
        std::lock_guard lock(gGeneratorMutex);
        generator = gGenerator;
    }
    // A stored pointer to an empty function also falls back to system randomness. A test
    // generator's bytes are used as given, without version bits.
    if (generator && *generator) {
        return (*generator)();
    }
    return randomVersion4();
}

std::shared_ptr<const UUIDGenerator> exchangeGenerator(std::shared_ptr<const UUIDGenerator> next) {
    std::lock_guard lock(gGeneratorMutex);
    gGenerator.swap(next);
    return next;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool isDashPosition(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }

}  // namespace

UUID::UUID() : bytes_(nextBytes()) {}

std::optional<UUID> UUID::fromString(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    Bytes bytes{};
    std::size_t out = 0;
    // With the length fixed at 36 and dashes at 8, 13, 18 and 23, hex pairs start only at even
    // offsets within each group. So text[i + 1] stays in range and exactly 16 bytes are written.
    for (std::size_t i = 0; i < text.size();) {
        if (isDashPosition(i)) {
            if (text[i] != '-') {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For example, "a7" gives 10 * 16 + 7 = 167.
        bytes[out++] = static_cast<std::uint8_t>(high * 16 + low);
        i += 2;
    }
    return UUID(bytes);
}

std::string UUID::uuidString() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // A dash before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes_[i] >> 4]);
        text.push_back(digits[bytes_[i] & 0x0F]);
    }
    return text;
}

std::string globallyUniqueString() {
    static std::atomic<std::uint64_t> counter{0};
    // The atomic increment gives concurrent callers distinct values; the first call gets 1.
    const std::uint64_t sequence = ++counter;
    char suffix[48];
    // The process id is printed without padding and the sequence as 16 zero-padded digits.
    std::snprintf(suffix, sizeof suffix, "-%X-%016llX", static_cast<unsigned>(::getpid()),
                  static_cast<unsigned long long>(sequence));
    return UUID().uuidString() + suffix;
}

ScopedUUIDGenerator::ScopedUUIDGenerator(UUIDGenerator generator)
    : previous_(exchangeGenerator(std::make_shared<const UUIDGenerator>(std::move(generator)))) {}

// Reinstalls whatever was current when this object was built, even if another scope changed it
// since.
ScopedUUIDGenerator::~ScopedUUIDGenerator() { exchangeGenerator(std::move(previous_)); }

}  // namespace qf
