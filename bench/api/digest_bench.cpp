// SHA-1 on 1 MiB and HMAC-SHA1 on a 300-byte message, ours against OpenSSL.

#include <string>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "api/core/hmac.h"
#include "api/core/sha1.h"

namespace {

// Times SHA-1 over a 1 MiB buffer and HMAC-SHA1 over a 300-byte message, comparing qf::SHA1 and
// qf::HMAC with OpenSSL's EVP digest and its one-shot HMAC. Every case hashes the same
// deterministic text and reports bytes processed as iterations times input size. The SHA-1 case of
// ours runs once per argument, switching the process-wide implementation and putting the previous
// one back afterwards. The text's byte i is (i * 131 + 7) & 0xFF, so byte 0 is 7 and byte 1 is
// 138.
std::string message(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    return text;
}

const std::string& mebibyte() {
    // Built once on first use and shared, so generating the megabyte is never inside a timed loop.
    static const std::string text = message(std::size_t{1} << 20);
    return text;
}

void SHA1_Ours_1MiB(benchmark::State& state) {
    const auto implementation = static_cast<qf::SHA1::Implementation>(state.range(0));
    // Saved so that later benchmarks run with the choice the process had before this one.
    const auto previous = qf::SHA1::implementation();
    if (!qf::SHA1::setImplementation(implementation)) {
        state.SkipWithError("no SHA extensions on this CPU");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(qf::SHA1(mebibyte()).calculate());
    }
    // Restored before the byte count is set, once the loop has ended.
    qf::SHA1::setImplementation(previous);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mebibyte().size()));
}
BENCHMARK(SHA1_Ours_1MiB)->ArgName("shaExtensions")->Arg(1)->Arg(0);

void SHA1_OpenSSL_EVP_1MiB(benchmark::State& state) {
    // The context is allocated once, outside the loop; re-initialising it in each iteration makes
    // each digest cover exactly one pass over the buffer.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(context, EVP_sha1(), nullptr);
        EVP_DigestUpdate(context, mebibyte().data(), mebibyte().size());
        EVP_DigestFinal_ex(context, digest, &size);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(mebibyte().size()));
}
BENCHMARK(SHA1_OpenSSL_EVP_1MiB);

// One key shared by both HMAC cases, so they sign identical inputs.
const std::string kKey =
    "kAcSOqF21Fu85e7zjz7ZN2U4ZRhfV3WpwPAoE3Z7kBw&LswwdoUaIvS8ltyTt5jkRh4J50vUPVVHtR2YPi5kE";

void HMAC_Ours_300B(benchmark::State& state) {
    const std::string text = message(300);
    for (auto _ : state) {
        benchmark::DoNotOptimize(qf::HMAC::sha1(kKey, text));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(HMAC_Ours_300B);

void HMAC_OpenSSL_OneShot_300B(benchmark::State& state) {
    const std::string text = message(300);
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(HMAC(EVP_sha1(), kKey.data(), static_cast<int>(kKey.size()),
                                      reinterpret_cast<const unsigned char*>(text.data()), text.size(), mac,
                                      &size));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(HMAC_OpenSSL_OneShot_300B);

}  // namespace
