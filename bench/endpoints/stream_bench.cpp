// Messages per second and memory of a stream of small messages, read
// through Chirp's streaming wrapper from the loopback fake service, against
// the same stream read as bytes through the transport alone.
//
// Counters: msgs_per_s (messages handed to the caller per second of wall
// time), rss_growth_kib (the largest resident size seen during the stream,
// less the size when it started: connection, buffers, pools) and
// rss_late_growth_kib (the largest size after the first tenth of the stream,
// less the size at that point: what grows with the stream's length).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "api/core/chirp.h"
#include "platform/core/dispatch.h"
#include "support/fake_service/fake_service.h"

namespace {

using namespace qf;
using namespace qf::test;

// Resident set size in KiB, from /proc/self/status.
long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

// A fake service whose sample stream sends `count` messages in chunks of
// about 256 KiB (large enough that the loopback server's small-write delays
// do not dominate), then keep-alive lines until the client leaves.
struct StreamingService {
    explicit StreamingService(std::size_t count) {
        service.addConsumer("ck", "cs");
        service.addToken("tk", "ts");
        service.route("GET", "/1.1/statuses/sample.json", [count](const RecordedRequest&, httplib::Response& response) {
            auto sent = std::make_shared<std::size_t>(0);
            response.set_chunked_content_provider(
                "application/json", [count, sent](std::size_t, httplib::DataSink& sink) {
                    if (*sent >= count) {
                        // Keep-alive lines until the client stops the stream.
                        return sink.write("\r\n", 2);
                    }
                    std::string batch;
                    char message[96];
                    while (batch.size() < 256 * 1024 && *sent < count) {
                        const int length = std::snprintf(message, sizeof message,
                                                         "{\"id\":%zu,\"text\":\"a small message\"}\r\n", *sent);
                        batch.append(message, static_cast<std::size_t>(length));
                        ++*sent;
                    }
                    return sink.write(batch.data(), batch.size());
                });
        });
    }
    FakeService service;
    ScopedServiceURL url{service.root()};
};

void runStream(benchmark::State& state, bool throughWrapper) {
    const auto count = static_cast<std::size_t>(state.range(0));
    StreamingService streaming(count);
    auto chirp = std::make_shared<Chirp>("ck", "cs", "tk", "ts");
    long growth = 0;
    long lateGrowth = 0;
    std::size_t total = 0;
    for (auto _ : state) {
        std::size_t seen = 0;
        std::size_t bytes = 0;
        const std::size_t expectedBytes = [&] {
            std::size_t sum = 0;
            char message[96];
            for (std::size_t i = 0; i < count; ++i) {
                sum += static_cast<std::size_t>(
                    std::snprintf(message, sizeof message, "{\"id\":%zu,\"text\":\"a small message\"}\r\n", i));
            }
            return sum;
        }();
        const long start = residentKiB();
        long peak = start;
        long atTenth = 0;
        long latePeak = 0;
        auto sample = [&](std::size_t done, std::size_t all) {
            const long now = residentKiB();
            peak = std::max(peak, now);
            if (atTenth == 0 && done * 10 >= all) atTenth = now;
            if (atTenth != 0) latePeak = std::max(latePeak, now);
        };
        std::shared_ptr<HTTPRequest> request;
        if (throughWrapper) {
            request = chirp->streamRandomSampleTweets(
                {}, [&](const JSON&) {
                    if (++seen % 5000 == 0) sample(seen, count);
                });
        } else {
            request = chirp->client()->get(
                "statuses/sample.json", TwitterURL::stream, {}, nullptr,
                [&](std::string_view chunk, std::int64_t, std::int64_t, const HTTPURLResponse&) {
                    bytes += chunk.size();
                    if (bytes / (128 * 1024) != (bytes - chunk.size()) / (128 * 1024)) {
                        sample(bytes, expectedBytes);
                    }
                },
                nullptr, nullptr);
        }
        RunLoop::runUntil([&] { return throughWrapper ? seen >= count : bytes >= expectedBytes; },
                          std::chrono::minutes(5));
        state.PauseTiming();
        request->stop();
        RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(50));
        growth = std::max(growth, std::max(peak, residentKiB()) - start);
        lateGrowth = std::max(lateGrowth, latePeak - atTenth);
        total += count;
        state.ResumeTiming();
    }
    state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    state.counters["rss_growth_kib"] = static_cast<double>(growth);
    state.counters["rss_late_growth_kib"] = static_cast<double>(lateGrowth);
}

void BM_StreamThroughWrapper(benchmark::State& state) { runStream(state, true); }
void BM_StreamBytesThroughTransport(benchmark::State& state) { runStream(state, false); }

BENCHMARK(BM_StreamThroughWrapper)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StreamBytesThroughTransport)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
