// Messages per second and memory of a stream of small messages, read
// through Chirp's streaming wrapper from the loopback fake service, against
// the same stream read as bytes through the transport alone. The bare
// transport keeps the whole body for its completion handler (the wrapper caps
// it), so its growth is the body's size.
//
// Counters: msgs_per_s (messages handed to the caller per second of wall
// time), rss_growth_kib (the largest resident size seen during the stream,
// less the size when it started: connection, buffers, pools) and
// rss_late_growth_kib (the largest size after the first tenth of the stream,
// less the size at that point: what grows with the stream's length).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "api/core/chirp.h"
#include "platform/core/dispatch.h"
#include "support/fake_service/fake_service.h"
#include "support/loopback/raw_server.h"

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

// Appends message number `id` of the stream, with its line end, to `out`.
void formatMessage(std::size_t id, std::string& out) {
    char message[96];
    const int length =
        std::snprintf(message, sizeof message, "{\"id\":%zu,\"text\":\"a small message\"}\r\n", id);
    out.append(message, static_cast<std::size_t>(length));
}

// The bytes of a stream of `count` messages.
std::size_t streamBytes(std::size_t count) {
    std::size_t sum = 0;
    std::string message;
    for (std::size_t i = 0; i < count; ++i) {
        message.clear();
        formatMessage(i, message);
        sum += message.size();
    }
    return sum;
}

// A fake service whose sample stream sends `count` messages in chunks of
// about 256 KiB (large enough that the loopback server's small-write delays
// do not dominate), then keep-alive lines until the client leaves.
struct StreamingService {
    explicit StreamingService(std::size_t count) {
        service.addConsumer("ck", "cs");
        service.addToken("tk", "ts");
        service.route(
            "GET", "/1.1/statuses/sample.json", [count](const RecordedRequest&, httplib::Response& response) {
                auto sent = std::make_shared<std::size_t>(0);
                response.set_chunked_content_provider(
                    // A content type the server does not compress: its brotli
                    // encoder, not the client, would otherwise set the pace.
                    "application/octet-stream", [count, sent](std::size_t, httplib::DataSink& sink) {
                        if (*sent >= count) {
                            // Keep-alive lines until the client stops the stream.
                            return sink.write("\r\n", 2);
                        }
                        std::string batch;
                        while (batch.size() < std::size_t{256} * 1024 && *sent < count) {
                            formatMessage((*sent)++, batch);
                        }
                        return sink.write(batch.data(), batch.size());
                    });
            });
    }
    FakeService service;
    ScopedServiceURL url{service.root()};
};

// The same stream from a plain loopback socket server that writes whole
// 256 KiB chunks, to show what the client side manages when the server is
// not the limit. Like a real service it keeps at most a window of about a
// megabyte ahead of what the client has handled, so that the figures show
// what the client keeps, not how far a flooding server got ahead.
struct RawStreamingService {
    explicit RawStreamingService(std::size_t count)
        : server([count, handled = handled](RawConnection& connection) {
              if (!connection.readRequest()) return;
              connection.send(
                  "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"
                  "Transfer-Encoding: chunked\r\n\r\n");
              std::size_t sent = 0;
              const std::size_t base = handled->load();
              while (sent < count) {
                  while (sent > handled->load() - base + std::size_t{4} * 7000) {
                      std::this_thread::yield();
                  }
                  std::string batch;
                  while (batch.size() < std::size_t{256} * 1024 && sent < count) {
                      formatMessage(sent++, batch);
                  }
                  char size[32];
                  std::snprintf(size, sizeof size, "%zx\r\n", batch.size());
                  if (!connection.send(std::string(size) + batch + "\r\n")) return;
              }
              connection.waitForClose();
          }),
          url(server.baseURL()) {}
    // Messages the client has handled, counted by the benchmark.
    std::shared_ptr<std::atomic<std::size_t>> handled = std::make_shared<std::atomic<std::size_t>>(0);
    RawServer server;
    ScopedServiceURL url;
};

void noteHandled(StreamingService&, std::size_t) {}
void noteHandled(RawStreamingService& service, std::size_t messages) { *service.handled += messages; }

template <class Service>
void runStream(benchmark::State& state, bool throughWrapper) {
    const auto count = static_cast<std::size_t>(state.range(0));
    Service streaming(count);
    auto chirp = std::make_shared<Chirp>("ck", "cs", "tk", "ts");
    long growth = 0;
    long lateGrowth = 0;
    std::size_t total = 0;
    const std::size_t expectedBytes = streamBytes(count);
    // One stream, read through; its memory figures are kept when `measure`.
    // False when the stream did not arrive in whole.
    auto readStream = [&](bool measure) {
        std::size_t seen = 0;
        std::size_t bytes = 0;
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
            request = chirp->streamRandomSampleTweets({}, [&](const JSON&) {
                noteHandled(streaming, 1);
                if (++seen % 5000 == 0) sample(seen, count);
            });
        } else {
            request = chirp->client()->get(
                "statuses/sample.json", TwitterURL::stream, {}, nullptr,
                [&](std::string_view chunk, std::int64_t, std::int64_t, const HTTPURLResponse&) {
                    bytes += chunk.size();
                    noteHandled(streaming,
                                static_cast<std::size_t>(std::count(chunk.begin(), chunk.end(), '\n')));
                    if (bytes / (std::size_t{128} * 1024) !=
                        (bytes - chunk.size()) / (std::size_t{128} * 1024)) {
                        sample(bytes, expectedBytes);
                    }
                },
                nullptr, nullptr);
        }
        const bool arrived = RunLoop::runUntil(
            [&] { return throughWrapper ? seen >= count : bytes >= expectedBytes; }, std::chrono::minutes(5));
        if (measure) state.PauseTiming();
        request->stop();
        RunLoop::runUntil([] { return false; }, std::chrono::milliseconds(50));
        if (!arrived) {
            state.SkipWithError("the stream did not arrive within five minutes");
            return false;
        }
        if (!measure) return true;
        growth = std::max(growth, std::max(peak, residentKiB()) - start);
        lateGrowth = std::max(lateGrowth, latePeak - atTenth);
        total += count;
        state.ResumeTiming();
        return true;
    };
    // A first stream, not counted, makes what any stream needs once (threads,
    // connection, allocator arenas), so that the figures show what grows.
    if (!readStream(false)) {
        return;
    }
    for (auto _ : state) {
        if (!readStream(true)) {
            break;
        }
    }
    state.counters["msgs_per_s"] =
        benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
    state.counters["rss_growth_kib"] = static_cast<double>(growth);
    state.counters["rss_late_growth_kib"] = static_cast<double>(lateGrowth);
}

void BM_StreamThroughWrapper(benchmark::State& state) { runStream<StreamingService>(state, true); }
void BM_StreamBytesThroughTransport(benchmark::State& state) { runStream<StreamingService>(state, false); }
void BM_RawServerStreamThroughWrapper(benchmark::State& state) {
    runStream<RawStreamingService>(state, true);
}
void BM_RawServerStreamBytesThroughTransport(benchmark::State& state) {
    runStream<RawStreamingService>(state, false);
}

BENCHMARK(BM_StreamThroughWrapper)
    ->Arg(100000)
    ->Arg(400000)
    ->Arg(1600000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_StreamBytesThroughTransport)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_RawServerStreamThroughWrapper)
    ->Arg(100000)
    ->Arg(400000)
    ->Arg(1600000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();
BENCHMARK(BM_RawServerStreamBytesThroughTransport)
    ->Arg(100000)
    ->Arg(400000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

}  // namespace
