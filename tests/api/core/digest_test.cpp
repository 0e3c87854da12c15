/*
 * Checks the SHA-1 digest, its HMAC and the Base64 codec against published vectors and against
 * OpenSSL. The parameterized fixture switches the process-wide SHA-1 compression choice before
 * each digest test and restores the earlier choice afterwards. Each digest test therefore runs
 * once on the portable path and once on the SHA extensions, and the second run skips on CPUs
 * without them. Digests are compared either as lowercase hex text or directly as digest arrays.
 * The Base64 tests round-trip every byte value and list malformed inputs that decoding must
 * reject.
 */
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "api/core/base64.h"
#include "api/core/hmac.h"
#include "api/core/sha1.h"

namespace qf {

// Gtest finds this overload by argument-dependent lookup in qf, so failure output names the
// implementation instead of dumping the enum's bytes.
void PrintTo(SHA1::Implementation implementation, std::ostream* out) {
    *out << (implementation == SHA1::Implementation::portable ? "portable" : "shaExtensions");
}

namespace {

// Writes two lowercase digits per byte, high nibble first; a byte of 0xA9 becomes "a9". The
// 20-byte digest therefore gives 40 characters, matching the published vector text.
std::string hex(const SHA1::Digest& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t byte : digest) {
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// Builds long inputs without long literals; zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// Runs every test once per compression: portable, and the SHA extensions when
// the CPU has them.
class Digests : public testing::TestWithParam<SHA1::Implementation> {
protected:
    // The current choice is saved before switching, so TearDown can put it back even when the
    // switch fails and the test skips.
    void SetUp() override {
        previous_ = SHA1::implementation();
        if (!SHA1::setImplementation(GetParam())) {
            GTEST_SKIP() << "this CPU has no SHA extensions";
        }
    }
    // The choice is global state, so restoring it here keeps one parameter from leaking into later
    // tests, including the non-parameterized Base64 ones.
    void TearDown() override { SHA1::setImplementation(previous_); }

private:
    SHA1::Implementation previous_ = SHA1::Implementation::portable;
};

// The 56-byte third message leaves no room in its block for the padding byte and the 8-byte
// length, so padding spills into a second block. The last message is exactly 640 bytes, ten whole
// blocks.
TEST_P(Digests, SHA1MatchesPublishedVectors) {
    struct Case {
        std::string message;
        std::string digest;
    };
    const std::vector<Case> cases = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmno"
         "pqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
        {repeated("a", 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {repeated("0123456701234567012345670123456701234567012345670123456701234567", 10),
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
    };
    for (const Case& c : cases) {
        // Only the first 20 characters are streamed, so a failing million-byte case does not flood
        // the log.
        EXPECT_EQ(hex(SHA1(c.message).calculate()), c.digest) << c.message.substr(0, 20);
    }
}

TEST_P(Digests, IncrementalFeedingGivesTheSameDigest) {
    std::string message;
    // The byte values i * 7 wrap when narrowed to char, so the message includes high bytes as well
    // as low ones.
    for (int i = 0; i < 1000; ++i) message += static_cast<char>(i * 7);
    const SHA1::Digest whole = SHA1(message).calculate();
    // Pieces of 1, 3, 63, 64, 65 and 200 bytes fall below, on and above the 64-byte block, so
    // partial blocks must carry across update calls. With 63, the last update gets 1000 - 15 * 63
    // = 55 bytes, because substr stops at the end.
    for (const std::size_t piece : {1u, 3u, 63u, 64u, 65u, 200u}) {
        SHA1Context context;
        for (std::size_t at = 0; at < message.size(); at += piece) {
            context.update(std::string_view(message).substr(at, piece));
        }
        EXPECT_EQ(context.finish(), whole) << piece;
    }
}

TEST_P(Digests, HMACMatchesRFC2202) {
    struct Case {
        std::string key;
        std::string message;
        std::string mac;
    };
    const std::vector<Case> cases = {
        {std::string(20, '\x0b'), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\x11\x12\x13\x14\x15"
                     "\x16\x17\x18\x19",
                     25),
         std::string(50, '\xcd'), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {std::string(20, '\x0c'), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {std::string(80, '\xaa'), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hex(HMAC::sha1(c.key, c.message)), c.mac) << c.message;
    }
    // An empty key acts as 64 zero bytes.
    EXPECT_EQ(HMAC::sha1("", "message"), HMAC::sha1(std::string(64, '\0'), "message"));
}

// Every message length from 0 to 300 and keys around the block size, against
// OpenSSL.
TEST_P(Digests, MatchOpenSSL) {
    std::string message;
    // 301 bytes, so every prefix length from 0 to 300 exists.
    for (int i = 0; i <= 300; ++i) message += static_cast<char>((i * 131 + 17) & 0xFF);
    std::string keyMaterial;
    // 80 bytes covers the longest key length tried below.
    for (int i = 0; i < 80; ++i) keyMaterial += static_cast<char>((i * 59 + 3) & 0xFF);

    for (std::size_t length = 0; length <= 300; ++length) {
        const std::string_view part = std::string_view(message).substr(0, length);
        SHA1::Digest expected{};
        unsigned int size = 0;
        // EVP_Digest returns 1 on success. ASSERT stops the test when OpenSSL itself fails, so no
        // bogus comparison follows.
        ASSERT_EQ(EVP_Digest(part.data(), part.size(), expected.data(), &size, EVP_sha1(), nullptr), 1);
        EXPECT_EQ(SHA1(part).calculate(), expected) << "length " << length;

        // Key lengths 0, 63, 64, 65 and 80 sit around the 64-byte block, where HMAC moves from
        // zero-padding the key to hashing it first.
        for (const std::size_t keyLength : {0u, 63u, 64u, 65u, 80u}) {
            const std::string_view key = std::string_view(keyMaterial).substr(0, keyLength);
            SHA1::Digest mac{};
            // The leading :: reaches OpenSSL's HMAC function rather than qf::HMAC. OpenSSL returns
            // null on failure.
            ASSERT_NE(
                ::HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
                       reinterpret_cast<const unsigned char*>(part.data()), part.size(), mac.data(), &size),
                nullptr);
            EXPECT_EQ(HMAC::sha1(key, part), mac) << "length " << length << ", key " << keyLength;
        }
    }
}

// Both values are always instantiated; the shaExtensions runs skip at runtime in SetUp when the
// CPU lacks support.
INSTANTIATE_TEST_SUITE_P(Compressions, Digests,
                         testing::Values(SHA1::Implementation::portable, SHA1::Implementation::shaExtensions),
                         [](const auto& info) {
                             // Gives readable test names such as
                             // Compressions/Digests.MatchOpenSSL/Portable instead of numeric
                             // suffixes.
                             return info.param == SHA1::Implementation::portable
                                        ? std::string("Portable")
                                        : std::string("SHAExtensions");
                         });

TEST(Base64, EncodesAndDecodesRFC4648Vectors) {
    const std::vector<std::pair<std::string, std::string>> vectors = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xff\xfe\x00\x3e\x3f", 5), "//4APj8="},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encoded(plain), encoded);
        const auto decoded = base64Decoded(encoded);
        ASSERT_TRUE(decoded) << encoded;
        EXPECT_EQ(std::string(decoded->begin(), decoded->end()), plain);
    }
    // Every byte value and length round-trips.
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<std::uint8_t>(i));
    // Lengths 0, 37, 74, 111, 148, 185 and 222 have remainders 0, 1, 2, 0, 1, 2, 0 mod 3, so every
    // padding form is round-tripped.
    for (std::size_t length = 0; length <= all.size(); length += 37) {
        const Bytes part(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(base64Decoded(base64Encoded(part)), part);
    }
}

TEST(Base64, RejectsBadInput) {
    // Rejected inputs cover lengths that are not a multiple of 4 and excess padding. They also
    // cover whitespace, the URL-safe alphabet, padding before the end and non-ASCII bytes. "Zh=="
    // and "Zm9=" differ from the canonical "Zg==" and "Zm8=" only in the unused low bits.
    for (const std::string bad : {"Z", "Zg", "Zg=", "Zg===", "====", "Z===", "Zm9v\n", "Zm 9", "Zm9-", "Zm9_",
                                  "Zg==Zg==", "Z=g=", "=Zg=", "Zh==", "Zm9=", "Zm\xc3\xa9"}) {
        EXPECT_FALSE(base64Decoded(bad)) << bad;
    }
}

}  // namespace
}  // namespace qf
