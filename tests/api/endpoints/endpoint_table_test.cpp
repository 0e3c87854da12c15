// The table of every wrapper against the recording transport: what each
// sends with its required values only and with every option, and the form
// in which it hands a response to the caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "api/endpoints/endpoint_table.h"
#include "api/endpoints/recording_transport.h"
#include "platform/core/dispatch.h"

namespace qf::test {
namespace {

// Sorts a copy by key, the same order entriesOf produces, so the expected and recorded lists line
// up.
std::vector<Entry> sorted(std::vector<Entry> entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
    return entries;
}

// Renders each entry as key=kind:text on its own line, so a mismatch shows as a readable diff. The
// kinds array follows the order of Entry::Kind.
std::string describe(const std::vector<Entry>& entries) {
    static const char* kinds[] = {"text", "integer", "real", "boolean", "data"};
    std::string out;
    for (const auto& e : entries) {
        out += e.key + "=" + kinds[static_cast<int>(e.kind)] + ":" + e.text + "\n";
    }
    return out;
}

class RecordedTable : public ::testing::Test {
protected:
    void expectCall(const Row& row, const std::vector<Entry>& expected) {
        // Each test clears the transport before a call, so exactly one recorded call means the
        // wrapper sent exactly one request.
        ASSERT_EQ(transport->calls().size(), 1u) << "exactly one request per call";
        const auto& call = transport->calls().front();
        EXPECT_EQ(call.operation, row.method == HTTPMethodType::GET ? "get" : "post");
        EXPECT_EQ(call.base, row.base);
        EXPECT_EQ(call.path, row.path);
        EXPECT_FALSE(call.uploadProgress) << "no wrapper reports upload progress";
        // Comparing the rendered text checks key, kind and text of every entry in a single
        // comparison.
        EXPECT_EQ(describe(entriesOf(call.parameters)), describe(sorted(expected)));
    }

    // The Chirp sits on the recording transport. Requests are only captured, and nothing is
    // answered until a test invokes the recorded closures.
    std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
    std::shared_ptr<Chirp> chirp = std::make_shared<Chirp>(transport);
};

TEST_F(RecordedTable, TableNamesEveryWrapperOnce) {
    std::set<std::string> names;
    // insert returns false in .second for a name already present, which flags the duplicate row.
    for (const auto& row : allRows()) EXPECT_TRUE(names.insert(row.name).second) << row.name;
}

TEST_F(RecordedTable, RequiredValuesOnlySendExactlyTheRequiredEntries) {
    for (const auto& row : allRows()) {
        SCOPED_TRACE(row.name);
        transport->clear();
        Sink sink;
        row.callRequired(*chirp, sink);
        expectCall(row, row.requiredEntries);
        EXPECT_EQ(sink.count(), 0u) << "nothing is delivered before the transport answers";
    }
}

TEST_F(RecordedTable, EveryOptionIsSentWithItsTypeAndText) {
    for (const auto& row : allRows()) {
        // Rows with no callFull exist for one special rule only and are skipped.
        if (!row.callFull) continue;
        SCOPED_TRACE(row.name);
        transport->clear();
        Sink sink;
        row.callFull(*chirp, sink);
        expectCall(row, row.fullEntries);
    }
}

// One response holding every member that any form reads.
const std::string fullResponse =
    R"({"ids":["i"],"users":["u"],"lists":["l"],"privacy":"p","tos":"t","statuses":["s"],)"
    R"("search_metadata":{"count":1},"previous_cursor_str":"5","next_cursor_str":"6"})";

TEST_F(RecordedTable, EveryWrapperHandsTheResponseInItsForm) {
    // Every form reads its members from this one object, so a single body serves every row.
    const JSON response = JSON::fromData(fullResponse);
    ASSERT_EQ(response.kind(), JSON::Kind::object);
    for (const auto& row : allRows()) {
        SCOPED_TRACE(row.name);
        transport->clear();
        Sink sink;
        row.callRequired(*chirp, sink);
        ASSERT_EQ(transport->calls().size(), 1u);
        HTTPURLResponse http;
        http.statusCode = 200;
        transport->last().success(fullResponse, http);
        // Results arrive through the run loop. The loop runs until the first one appears, then
        // drains, so any second delivery is counted before the check for exactly one.
        ASSERT_TRUE(RunLoop::runUntil([&] { return sink.count() > 0; }));
        RunLoop::drain();
        ASSERT_EQ(sink.count(), 1u);
        const auto& result = sink.results().front();
        EXPECT_TRUE(result.onMainThread);
        // For the member, pair and cursored forms, row.key names the member that is handed over.
        // The cursors "5" and "6" come from fullResponse.
        switch (row.form) {
        case Form::json:
        case Form::stream:  // the end of a stream that carried one document
            EXPECT_EQ(result.kind, Sink::Result::Kind::json);
            EXPECT_TRUE(result.first == response);
            break;
        case Form::member:
            EXPECT_EQ(result.kind, Sink::Result::Kind::json);
            EXPECT_TRUE(result.first == response[row.key]);
            break;
        case Form::pair:
            EXPECT_EQ(result.kind, Sink::Result::Kind::pair);
            EXPECT_TRUE(result.first == response[row.key]);
            EXPECT_TRUE(result.second == response[row.secondKey]);
            break;
        case Form::cursored:
            EXPECT_EQ(result.kind, Sink::Result::Kind::cursored);
            EXPECT_TRUE(result.first == response[row.key]);
            EXPECT_EQ(result.previousCursor, "5");
            EXPECT_EQ(result.nextCursor, "6");
            break;
        }
    }
}

// Every cursored family (retweeters, list memberships, members and
// subscribers, friends, followers, pending requests, blocks, mutes) reads
// only string cursors and still answers when its key is missing.
TEST_F(RecordedTable, CursoredWrappersTakeOnlyStringCursors) {
    struct Case {
        std::string body;
        bool pagePresent;
        std::optional<std::string> previous;
        std::optional<std::string> next;
    };
    // The first case keeps "0" cursors as text. In the second, numeric cursor values give no
    // cursor. In the third, the page key is missing, so the page is invalid while the string next
    // cursor still comes through.
    const Case cases[] = {
        {R"({"ids":[1],"users":[1],"lists":[1],"previous_cursor_str":"0","next_cursor_str":"0"})", true, "0",
         "0"},
        {R"({"ids":[1],"users":[1],"lists":[1],"previous_cursor_str":-1,"next_cursor_str":17})", true,
         std::nullopt, std::nullopt},
        {R"({"next_cursor_str":"17"})", false, std::nullopt, "17"},
    };
    std::size_t cursoredRows = 0;
    for (const auto& row : allRows()) {
        if (row.form != Form::cursored) continue;
        ++cursoredRows;
        for (const auto& c : cases) {
            SCOPED_TRACE(row.name + " " + c.body);
            transport->clear();
            Sink sink;
            row.callRequired(*chirp, sink);
            HTTPURLResponse http;
            http.statusCode = 200;
            transport->last().success(c.body, http);
            ASSERT_TRUE(RunLoop::runUntil([&] { return sink.count() > 0; }));
            const auto& result = sink.results().front();
            ASSERT_EQ(result.kind, Sink::Result::Kind::cursored);
            EXPECT_EQ(result.first.kind(), c.pagePresent ? JSON::Kind::array : JSON::Kind::invalid);
            EXPECT_EQ(result.previousCursor, c.previous);
            EXPECT_EQ(result.nextCursor, c.next);
        }
    }
    // The lower bound catches a table that has lost its cursored rows, which would otherwise let
    // the loop pass with nothing checked.
    EXPECT_GE(cursoredRows, 15u);
}

TEST_F(RecordedTable, EveryWrapperPassesTransportFailuresOnOnce) {
    for (const auto& row : allRows()) {
        SCOPED_TRACE(row.name);
        transport->clear();
        Sink sink;
        row.callRequired(*chirp, sink);
        ASSERT_EQ(transport->calls().size(), 1u);
        // Every wrapper must hand the transport a failure closure. Calling it once with a lost
        // connection must yield exactly one failure result, on the main thread.
        ASSERT_TRUE(transport->last().failure);
        transport->last().failure(URLError::make(URLError::networkConnectionLost));
        RunLoop::drain();
        ASSERT_EQ(sink.count(), 1u);
        EXPECT_EQ(sink.results().front().kind, Sink::Result::Kind::failure);
        EXPECT_TRUE(sink.results().front().onMainThread);
    }
}

TEST_F(RecordedTable, EveryWrapperWithoutClosuresStillSendsAndDropsWhatComesBack) {
    // Stream messages: one message, then a stall warning.
    const std::string messages = R"({"text":"m"})"
                                 "\r\n"
                                 R"({"warning":{"code":"FALLING_BEHIND","message":"m","percent_full":60}})"
                                 "\r\n";
    HTTPURLResponse ok;
    ok.statusCode = 200;
    // Plays the transport's part: messages, a body, one that does not parse, a failure.
    auto answer = [&](const RecordedCall& call) {
        if (call.downloadProgress) {
            call.downloadProgress(messages, static_cast<std::int64_t>(messages.size()), -1, ok);
        }
        ASSERT_TRUE(call.success);
        call.success(fullResponse, ok);
        call.success("not json", ok);
        if (call.failure) call.failure(URLError::make(URLError::networkConnectionLost));
    };
    for (const auto& row : allRows()) {
        SCOPED_TRACE(row.name);
        transport->clear();
        Sink absent = Sink::withoutClosures();
        row.callRequired(*chirp, absent);
        expectCall(row, row.requiredEntries);
        // The call is copied before the transport is cleared, so its closures can still be invoked
        // afterwards.
        const RecordedCall dropped = transport->last();
        if (row.form == Form::stream) {
            // Nobody listens, yet the stream keeps no more of its body than one that is heard.
            EXPECT_EQ(dropped.request->responseBodyLimit, Chirp::streamBufferLimit);
        }
        // The same call with closures runs on the same queues: once its
        // results have arrived, the dropped ones have gone the same way.
        transport->clear();
        Sink heard;
        row.callRequired(*chirp, heard);
        // The reference call goes through the same wrapper with real closures, so its deliveries
        // can be watched.
        const RecordedCall reference = transport->last();
        EXPECT_NO_THROW(answer(dropped));
        EXPECT_NO_THROW(answer(reference));
        bool arrived = false;
        // The two failures the heard sink waits for are the unparseable body and the lost
        // connection. Both must arrive before the drain.
        EXPECT_NO_THROW(arrived = RunLoop::runUntil([&] { return heard.failures() == 2; }));
        EXPECT_TRUE(arrived);
        // Draining runs anything still queued, so an exception from a dropped delivery shows up
        // inside this test.
        EXPECT_NO_THROW(RunLoop::drain());
    }
    // A stream opened without closures can still be stopped by its caller.
    transport->clear();
    // Called with no closures, the stream wrapper still returns its request. It must be the same
    // object handed to the transport, so the caller can stop the stream.
    auto stream = chirp->streamRandomSampleTweets();
    ASSERT_EQ(transport->calls().size(), 1u);
    EXPECT_EQ(stream, transport->last().request);
}

}  // namespace
}  // namespace qf::test
