// The idle time-out of a stream, on the manual dispatch clock. A test
// program of its own: the clock must be in place before anything in the
// process schedules a delayed call.
#include "api/endpoints/stream_support.h"
#include "support/manual_clock_scope.h"

namespace qf::test {
namespace {

TEST_F(ScriptedStream, AStreamThatFallsSilentTimesOut) {
    ManualClockScope manual;
    const auto& clock = manual.clock;
    serve([&](RawConnection& connection, const RawRequest&) {
        connection.send(streamHead);
        connection.send(chunk(R"({"id":1})"
                              "\r\n"));
    });
    chirp->streamRandomSampleTweets({}, received.progress(), received.stall(), received.failure());
    ASSERT_TRUE(RunLoop::runUntil([&] { return received.messageCount() >= 1; }));
    EXPECT_TRUE(received.failures().empty());
    // The transfer notes its last progress on its own thread, possibly just
    // after the clock moved; the server stays silent, so a later check fails it.
    bool failed = false;
    for (int attempt = 0; attempt < 10 && !failed; ++attempt) {
        clock->advance(61s);
        failed = runUntilFailure(std::chrono::seconds(2));
    }
    ASSERT_TRUE(failed);
    const auto failures = received.failures();
    const auto* error = urlError(failures.front());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code, URLError::timedOut);
}

}  // namespace
}  // namespace qf::test
