// SHA-1 compression with the x86 SHA extensions. Only this file is compiled
// for them (through target attributes); the caller checks the CPU first.

#include "api/core/sha1_blocks.h"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

namespace qf::sha1_blocks {

bool shaExtensionsAvailable() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool ssse3 = (ecx & (1u << 9)) != 0;
    const bool sse41 = (ecx & (1u << 19)) != 0;
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) {
        return false;
    }
    const bool sha = (ebx & (1u << 29)) != 0;
    return ssse3 && sse41 && sha;
}

// Four rounds that also carry the message schedule on: w is this group's
// message words, and m1, m2 and m3 the next three groups' words in the making.
// e takes w into the rounds; eNext keeps abcd for the group after.
template <int F>
__attribute__((target("sha,sse4.1"), always_inline)) inline void scheduledRounds(__m128i& abcd, __m128i& e,
                                                                                 __m128i& eNext, __m128i w,
                                                                                 __m128i& m1, __m128i& m2,
                                                                                 __m128i& m3) {
    e = _mm_sha1nexte_epu32(e, w);
    eNext = abcd;
    m1 = _mm_sha1msg2_epu32(m1, w);
    abcd = _mm_sha1rnds4_epu32(abcd, e, F);
    m3 = _mm_sha1msg1_epu32(m3, w);
    m2 = _mm_xor_si128(m2, w);
}

__attribute__((target("sha,sse4.1"))) void compressWithExtensions(std::uint32_t state[5],
                                                                  const std::uint8_t* data,
                                                                  std::size_t blocks) {
    const __m128i kByteSwap = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    __m128i e0 = _mm_set_epi32(static_cast<int>(state[4]), 0, 0, 0);
    __m128i e1;
    __m128i msg0, msg1, msg2, msg3;
    for (; blocks > 0; --blocks, data += 64) {
        const __m128i abcdSaved = abcd;
        const __m128i e0Saved = e0;
        // Rounds 0 to 3
        msg0 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 0)), kByteSwap);
        e0 = _mm_add_epi32(e0, msg0);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        // Rounds 4 to 7
        msg1 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16)), kByteSwap);
        e1 = _mm_sha1nexte_epu32(e1, msg1);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 0);
        msg0 = _mm_sha1msg1_epu32(msg0, msg1);
        // Rounds 8 to 11
        msg2 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 32)), kByteSwap);
        e0 = _mm_sha1nexte_epu32(e0, msg2);
        e1 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 0);
        msg1 = _mm_sha1msg1_epu32(msg1, msg2);
        msg0 = _mm_xor_si128(msg0, msg2);
        // Rounds 12 to 15
        msg3 = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 48)), kByteSwap);
        scheduledRounds<0>(abcd, e1, e0, msg3, msg0, msg1, msg2);
        // Rounds 16 to 19
        scheduledRounds<0>(abcd, e0, e1, msg0, msg1, msg2, msg3);
        // Rounds 20 to 23
        scheduledRounds<1>(abcd, e1, e0, msg1, msg2, msg3, msg0);
        // Rounds 24 to 27
        scheduledRounds<1>(abcd, e0, e1, msg2, msg3, msg0, msg1);
        // Rounds 28 to 31
        scheduledRounds<1>(abcd, e1, e0, msg3, msg0, msg1, msg2);
        // Rounds 32 to 35
        scheduledRounds<1>(abcd, e0, e1, msg0, msg1, msg2, msg3);
        // Rounds 36 to 39
        scheduledRounds<1>(abcd, e1, e0, msg1, msg2, msg3, msg0);
        // Rounds 40 to 43
        scheduledRounds<2>(abcd, e0, e1, msg2, msg3, msg0, msg1);
        // Rounds 44 to 47
        scheduledRounds<2>(abcd, e1, e0, msg3, msg0, msg1, msg2);
        // Rounds 48 to 51
        scheduledRounds<2>(abcd, e0, e1, msg0, msg1, msg2, msg3);
        // Rounds 52 to 55
        scheduledRounds<2>(abcd, e1, e0, msg1, msg2, msg3, msg0);
        // Rounds 56 to 59
        scheduledRounds<2>(abcd, e0, e1, msg2, msg3, msg0, msg1);
        // Rounds 60 to 63
        scheduledRounds<3>(abcd, e1, e0, msg3, msg0, msg1, msg2);
        // Rounds 64 to 67
        scheduledRounds<3>(abcd, e0, e1, msg0, msg1, msg2, msg3);
        // Rounds 68 to 71
        e1 = _mm_sha1nexte_epu32(e1, msg1);
        e0 = abcd;
        msg2 = _mm_sha1msg2_epu32(msg2, msg1);
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        msg3 = _mm_xor_si128(msg3, msg1);
        // Rounds 72 to 75
        e0 = _mm_sha1nexte_epu32(e0, msg2);
        e1 = abcd;
        msg3 = _mm_sha1msg2_epu32(msg3, msg2);
        abcd = _mm_sha1rnds4_epu32(abcd, e0, 3);
        // Rounds 76 to 79
        e1 = _mm_sha1nexte_epu32(e1, msg3);
        e0 = abcd;
        abcd = _mm_sha1rnds4_epu32(abcd, e1, 3);
        e0 = _mm_sha1nexte_epu32(e0, e0Saved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    state[4] = static_cast<std::uint32_t>(_mm_extract_epi32(e0, 3));
}

}  // namespace qf::sha1_blocks

#else

namespace qf::sha1_blocks {

bool shaExtensionsAvailable() { return false; }

void compressWithExtensions(std::uint32_t state[5], const std::uint8_t* data, std::size_t blocks) {
    compressPortable(state, data, blocks);
}

}  // namespace qf::sha1_blocks

#endif
