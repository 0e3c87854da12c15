// The chunked media upload against the loopback fake service: a table of
// scripted scenarios, each checking the system-log lines, the progress
// values, a single completion, and what reached the service.

#include <gtest/gtest.h>

#include <fstream>

#include "accounts/multipart_body.h"
#include "accounts/twitter_uploader.h"
#include "accounts/upload_progress.h"
#include "api/core/json.h"
#include "platform/core/locations.h"
#include "support/temp_home.h"
#include "upload_harness.h"

namespace qf {
namespace {

using test::MediaUploadScript;
using test::ProcessingStep;
using test::UploadHarness;

using test::chunk;
using test::mediaUrl;
using test::recorded;
using test::step;

constexpr const char* transportErrorLine = "<transport error>";

// Expected log line for a JSON error body: the uploader logs the body parsed and re-stringified,
// so the test builds it the same way instead of comparing against the raw text.
std::string printed(const std::string& body) { return JSON::fromData(body).stringify("   ", 0); }

// One row of the table; RunsAsScripted compares the lists exactly, so a row must name every log
// line, every progress value after Finalizing and every service command, retries included.
struct Scenario {
    std::string name;
    std::size_t fileSize = 1;
    MediaUploadScript script;
    std::vector<std::string> logs;
    // Values reported after the "Finalizing" log line, compared in order with EXPECT_FLOAT_EQ;
    // chunk progress before it is checked separately when wholeFileArrives holds.
    std::vector<float> progressAfterFinalizing;
    // Expected TwitterUploadResult::description(), or transportErrorLine when the session's
    // connection error ends the upload.
    std::string result;
    std::vector<std::string> commands;
    // False when the upload stops before the service accepts every chunk; this skips the
    // reassembled-hash check and the per-chunk progress check.
    bool wholeFileArrives = true;
};

// Log lines of a clean chunked upload; for 3 chunks: "Initialised. Sending segment 0", "Sending
// segment 1", "Sending segment 2", "Finalizing". The INIT answer and the first chunk share one
// line.
std::vector<std::string> appendLogs(std::size_t chunks) {
    std::vector<std::string> lines{"Initialised. Sending segment 0"};
    for (std::size_t i = 1; i < chunks; ++i) {
        lines.push_back("Sending segment " + std::to_string(i));
    }
    lines.emplace_back("Finalizing");
    return lines;
}

// Commands of the same upload, for 2 chunks INIT, APPEND 0, APPEND 1, FINALIZE; callers add STATUS
// and TWEET themselves because these depend on the processing script.
std::vector<std::string> appendCommands(std::size_t chunks) {
    std::vector<std::string> commands{"INIT"};
    for (std::size_t i = 0; i < chunks; ++i) {
        commands.push_back("APPEND " + std::to_string(i));
    }
    commands.emplace_back("FINALIZE");
    return commands;
}

// Concatenation for building expected lists in one expression; a is taken by value, so neither
// operand changes.
template <class T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The second of two chunks is answered with answer every time: it goes out
// once, or four times when it is resent, and the upload ends with logTail
// and result.
Scenario failingAppend(std::string name, test::FakeHttpResponse answer, bool resent,
                       const std::vector<std::string>& logTail, std::string result) {
    Scenario s;
    s.name = std::move(name);
    // chunk + 1 bytes split into one full chunk and a one-byte chunk, so segment 1 is the last
    // chunk and the only one that fails.
    s.fileSize = chunk + 1;
    s.script.failSegment = 1;
    s.script.failAnswer = std::move(answer);
    s.logs = {"Initialised. Sending segment 0", "Sending segment 1"};
    s.commands = {"INIT", "APPEND 0", "APPEND 1"};
    // When resent, segment 1 goes out four times in all: the first send plus three retries, each
    // with its own log line and APPEND 1 command.
    for (int resend = 0; resent && resend < 3; ++resend) {
        s.logs.emplace_back("Retrying segment 1");
        s.commands.emplace_back("APPEND 1");
    }
    s.logs = s.logs + logTail;
    s.result = std::move(result);
    // Segment 1 is never accepted, so the reassembled file cannot match.
    s.wholeFileArrives = false;
    return s;
}

std::vector<Scenario> scenarios() {
    std::vector<Scenario> table;
    const auto syncTweet = std::vector<std::string>{"TWEET"};

    // Sizes of one byte, exactly one chunk, one byte past a chunk, and several chunks with a
    // 7-byte tail; chunkCount gives the number of APPEND commands to expect.
    for (std::size_t size : {std::size_t{1}, chunk, chunk + 1, 3 * chunk + 7}) {
        const auto chunks = chunkCount(size, chunk);
        Scenario s;
        s.name = "size" + std::to_string(size);
        s.fileSize = size;
        s.logs = appendLogs(chunks);
        // With no processing info in the FINALIZE answer, the only value after Finalizing is the
        // closing 1.0.
        s.progressAfterFinalizing = {1.0f};
        s.result = "url " + mediaUrl;
        s.commands = appendCommands(chunks) + syncTweet;
        table.push_back(s);
    }
    {
        Scenario s;
        s.name = "asyncProcessingWithProgress";
        s.fileSize = 2 * chunk;
        // FINALIZE answers pending with a 5 second delay and no percentage, which reports no
        // progress; each STATUS answer then gives the next delay.
        s.script.finalizeProcessing = step("pending", 5, std::nullopt);
        s.script.statusSteps = {step("in_progress", 10, 8), step("in_progress", 1, 50),
                                step("succeeded", std::nullopt, 100)};
        s.logs = appendLogs(2) + std::vector<std::string>{"Needs status check after 5 seconds",
                                                          "Needs status check after 10 seconds",
                                                          "Needs status check after 1 seconds"};
        // Processing percent maps into the last fifth of the bar as 0.8 + percent / 100 * 0.2: 8%
        // gives 0.816, 50% gives 0.9 and 100% gives 1.0, followed by the closing 1.0 that
        // synchronous uploads also show.
        s.progressAfterFinalizing = {0.8f + 0.08f * 0.2f, 0.9f, 1.0f, 1.0f};
        s.result = "url " + mediaUrl;
        s.commands = appendCommands(2) + std::vector<std::string>{"STATUS", "STATUS", "STATUS", "TWEET"};
        table.push_back(s);
    }
    {
        Scenario s;
        s.name = "processingFailedWithMessage";
        s.script.finalizeProcessing = step("pending", 1, std::nullopt);
        s.script.statusSteps = {step("in_progress", 2, 37),
                                step("failed", std::nullopt, 12, "Unsupported video format")};
        s.logs = appendLogs(1) + std::vector<std::string>{"Needs status check after 1 seconds",
                                                          "Needs status check after 2 seconds"};
        // 37% gives 0.874; the failed answer's 12% is still reported, as 0.824, before the upload
        // ends with its message.
        s.progressAfterFinalizing = {0.8f + 0.37f * 0.2f, 0.8f + 0.12f * 0.2f};
        s.result = "serverError: Unsupported video format";
        s.commands = appendCommands(1) + std::vector<std::string>{"STATUS", "STATUS"};
        table.push_back(s);
    }
    {
        Scenario s;
        s.name = "processingFailedWithoutMessage";
        s.script.finalizeProcessing = step("pending", 1, std::nullopt);
        auto failed = step("failed", std::nullopt, std::nullopt);
        // A failed state without a message ends as unexpectedResponseFromServer instead of a
        // serverError, and without a percentage it reports no progress.
        failed.errorWithoutMessage = true;
        s.script.statusSteps = {failed};
        s.logs = appendLogs(1) + std::vector<std::string>{"Needs status check after 1 seconds"};
        s.result = "unexpectedResponseFromServer";
        s.commands = appendCommands(1) + std::vector<std::string>{"STATUS"};
        table.push_back(s);
    }
    {
        Scenario s;
        s.name = "finalizeFailedWithoutDelay";
        auto failed = step("failed", std::nullopt, std::nullopt, "InvalidMedia");
        // The failure comes in the FINALIZE answer itself, so no STATUS check is scheduled and no
        // TWEET is sent.
        s.script.finalizeProcessing = failed;
        s.logs = appendLogs(1);
        s.result = "serverError: InvalidMedia";
        s.commands = appendCommands(1);
        table.push_back(s);
    }
    {
        // A media processed at once needs no STATUS check.
        Scenario s;
        s.name = "finalizeSucceededAtOnce";
        s.script.finalizeProcessing = step("succeeded", std::nullopt, std::nullopt);
        s.logs = appendLogs(1);
        s.progressAfterFinalizing = {1.0f};
        s.result = "url " + mediaUrl;
        s.commands = appendCommands(1) + syncTweet;
        table.push_back(s);
    }
    {
        // A negative delay asks for a check at once.
        Scenario s;
        s.name = "negativeDelayChecksAtOnce";
        s.script.finalizeProcessing = step("pending", -3, std::nullopt);
        auto fraction = ProcessingStep{};
        // raw sends this JSON verbatim, so a fractional delay, which step() cannot express with
        // its integer delay, reaches the uploader.
        fraction.raw = R"({"state":"in_progress","check_after_secs":-0.5,"progress_percent":40})";
        s.script.statusSteps = {fraction, step("succeeded", std::nullopt, 100)};
        s.logs = appendLogs(1) + std::vector<std::string>{"Needs status check after 0 seconds",
                                                          "Needs status check after 0 seconds"};
        // -3 and -0.5 both log as 0 seconds; 40% then gives 0.8 + 0.4 * 0.2 = 0.88, and 100% and
        // the tweet give 1.0 each.
        s.progressAfterFinalizing = {0.88f, 1.0f, 1.0f};
        s.result = "url " + mediaUrl;
        s.commands = appendCommands(1) + std::vector<std::string>{"STATUS", "STATUS", "TWEET"};
        table.push_back(s);
    }
    {
        // Numbers the scheduler cannot take, or that are no percentage, count
        // as absent; a negative delay still means now.
        Scenario s;
        s.name = "outOfRangeNumbersAreAbsent";
        s.script.finalizeProcessing = step("pending", 1, std::nullopt);
        auto first = ProcessingStep{};
        // -4 is an ordinary negative delay and logs as 0 seconds, but 250 is no percentage, so no
        // progress is reported.
        first.raw = R"({"state":"in_progress","check_after_secs":-4,"progress_percent":250})";
        auto second = ProcessingStep{};
        // -1e300 counts as no delay at all, so this in_progress answer leaves nothing to schedule
        // and the upload ends as unexpectedResponseFromServer after the second STATUS.
        second.raw = R"({"state":"in_progress","check_after_secs":-1e300,"progress_percent":-1})";
        auto third = ProcessingStep{};
        // Used only by hugeDelayIsAbsent: a succeeded state needs no delay, so 1e300 is ignored
        // and the upload goes on to tweet.
        third.raw = R"({"state":"succeeded","check_after_secs":1e300,"progress_percent":-1})";
        s.script.statusSteps = {first, second};
        s.logs = appendLogs(1) + std::vector<std::string>{"Needs status check after 1 seconds",
                                                          "Needs status check after 0 seconds"};
        s.result = "unexpectedResponseFromServer";
        s.commands = appendCommands(1) + std::vector<std::string>{"STATUS", "STATUS"};
        table.push_back(s);
        // Reuses s, keeping its FINALIZE step and file size; every field the new row differs in is
        // reassigned below.
        s.name = "hugeDelayIsAbsent";
        s.script.statusSteps = {third};
        s.logs = appendLogs(1) + std::vector<std::string>{"Needs status check after 1 seconds"};
        // The -1 percentage reports nothing, so the one value is the closing 1.0.
        s.progressAfterFinalizing = {1.0f};
        s.result = "url " + mediaUrl;
        s.commands = appendCommands(1) + std::vector<std::string>{"STATUS", "TWEET"};
        table.push_back(s);
    }
    {
        Scenario s;
        s.name = "connectionDroppedThreeTimes";
        s.fileSize = 3 * chunk;
        // Segment 1's connection is dropped dropTimes times; three drops are absorbed by three
        // resends, and segment 2 then follows.
        s.script.dropSegment = 1;
        s.script.dropTimes = 3;
        s.logs = {"Initialised. Sending segment 0",
                  "Sending segment 1",
                  "Retrying segment 1",
                  "Retrying segment 1",
                  "Retrying segment 1",
                  "Sending segment 2",
                  "Finalizing"};
        s.progressAfterFinalizing = {1.0f};
        s.result = "url " + mediaUrl;
        s.commands = {"INIT",     "APPEND 0", "APPEND 1", "APPEND 1", "APPEND 1",
                      "APPEND 1", "APPEND 2", "FINALIZE", "TWEET"};
        table.push_back(s);
        s.name = "connectionDroppedFourTimes";
        // A fourth drop uses up the three resends, so the upload ends with the session's transport
        // error and never finalizes.
        s.script.dropTimes = 4;
        s.logs = {"Initialised. Sending segment 0",
                  "Sending segment 1",
                  "Retrying segment 1",
                  "Retrying segment 1",
                  "Retrying segment 1",
                  transportErrorLine};
        // Cleared explicitly because s still holds the previous row's list.
        s.progressAfterFinalizing = {};
        s.result = transportErrorLine;
        s.commands = {"INIT", "APPEND 0", "APPEND 1", "APPEND 1", "APPEND 1", "APPEND 1"};
        s.wholeFileArrives = false;
        table.push_back(s);
    }
    {
        const std::string html = "<html><body><h1>503 Service Unavailable</h1></body></html>";
        // A body that is not JSON is not logged; the log line and the result give the HTTP status
        // code and its standard reason phrase instead.
        table.push_back(failingAppend("htmlServerErrorOnAppend", {503, html, "text/html"}, true,
                                      {"Server Error during send:", "HTTP Status 503: Service Unavailable"},
                                      "serverError: HTTP Status 503: Service Unavailable"));
        // A failure of the server is resent whatever its body says.
        const std::string internal = R"({"errors":[{"code":131,"message":"Internal error"}]})";
        table.push_back(failingAppend("jsonServerErrorOnAppend", {500, internal}, true,
                                      {"Server Error during send:", printed(internal)},
                                      "serverError: Internal error"));
        const std::string overloaded = R"({"errors":[{"code":130,"message":"Over capacity"}]})";
        table.push_back(failingAppend("jsonUnavailableOnAppend", {503, overloaded}, true,
                                      {"Server Error during send:", printed(overloaded)},
                                      "serverError: Over capacity"));
        // The service's refusal of a chunk is not resent.
        const std::string refusal = R"({"errors":[{"code":324,"message":"Invalid segment"}]})";
        table.push_back(failingAppend("serviceErrorOnAppend", {400, refusal}, false,
                                      {"Server Error during send:", printed(refusal)},
                                      "serverError: Invalid segment"));
    }
    {
        Scenario s;
        s.name = "emptyServerErrorOnTweet";
        // An empty body likewise falls back to the status line, here in answer to the TWEET.
        s.script.tweetAnswer = test::FakeHttpResponse{502, "", ""};
        s.logs = appendLogs(1) +
                 std::vector<std::string>{"Server Error during send:", "HTTP Status 502: Bad Gateway"};
        s.result = "serverError: HTTP Status 502: Bad Gateway";
        s.commands = appendCommands(1) + syncTweet;
        table.push_back(s);
    }
    {
        const auto body = recorded("error_403_status_duplicate_187.issue-transcript.json");
        Scenario s;
        s.name = "duplicateStatusOnTweet";
        s.script.tweetAnswer = test::FakeHttpResponse{403, body};
        s.logs = appendLogs(1) + std::vector<std::string>{"Server Error during send:", printed(body)};
        s.result = "serverError: Status is a duplicate.";
        s.commands = appendCommands(1) + syncTweet;
        table.push_back(s);
    }
    {
        const auto body = recorded("error_401_could_not_authenticate_32.issue-transcript.json");
        Scenario s;
        s.name = "errorsListOnInit";
        // A failed INIT ends the upload before the "Initialised" line, so only the error lines
        // appear and no chunk is sent.
        s.script.initAnswer = test::FakeHttpResponse{401, body};
        s.logs = {"Server Error during send:", printed(body)};
        s.result = "serverError: Could not authenticate you.";
        s.commands = {"INIT"};
        s.wholeFileArrives = false;
        table.push_back(s);
    }
    {
        const std::string body = R"({"error":"First","errors":[{"code":1,"message":"Second"}]})";
        Scenario s;
        s.name = "errorTakesPrecedenceOverErrors";
        // A body with both a top-level error and an errors list reports the top-level one.
        s.script.finalizeAnswer = test::FakeHttpResponse{400, body};
        s.logs = appendLogs(1) + std::vector<std::string>{"Server Error during send:", printed(body)};
        s.result = "serverError: First";
        s.commands = appendCommands(1);
        table.push_back(s);
    }
    {
        Scenario s;
        s.name = "initWithoutMediaId";
        // A successful INIT answer without a media id ends the upload with no log line at all.
        s.script.initAnswer = test::FakeHttpResponse{202, R"({"expires_after_secs":86400})"};
        s.result = "unexpectedResponseFromServer";
        s.commands = {"INIT"};
        s.wholeFileArrives = false;
        table.push_back(s);
    }
    {
        // A tweet answer without media address falls back to the first URL entity.
        Scenario s;
        s.name = "tweetWithEntityUrlOnly";
        s.script.tweetAnswer = test::FakeHttpResponse{
            200, R"({"id_str":"1","entities":{"urls":[{"expanded_url":"https://example.com/a"}]}})"};
        s.logs = appendLogs(1);
        s.progressAfterFinalizing = {1.0f};
        s.result = "url https://example.com/a";
        s.commands = appendCommands(1) + syncTweet;
        table.push_back(s);
        // Reuses the previous row, changing only the tweet answer and the result.
        s.name = "tweetWithoutUrl";
        s.script.tweetAnswer = test::FakeHttpResponse{200, recorded("statuses_update.tweepy.json")};
        s.result = "no url";
        table.push_back(s);
    }
    return table;
}

// Lets gtest print a scenario by its name in failure messages instead of dumping the struct's
// bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

class UploadScenario : public ::testing::TestWithParam<Scenario> {};

TEST_P(UploadScenario, RunsAsScripted) {
    const auto& scenario = GetParam();
    const auto file = test::writeMovie(scenario.fileSize);
    UploadHarness harness(scenario.script);
    // Brackets and an ampersand in the message have to survive form encoding; the TWEET check
    // below expects them back unchanged.
    harness.start(file, "Look [at] this & that");
    // False means no completion within the harness's time limit, after which none of the checks
    // would mean anything.
    ASSERT_TRUE(harness.runToCompletion());
    // Runs work queued after the completion, so a second completion or a late log line would still
    // be counted.
    harness.settle();

    auto& recorder = harness.recorder();
    EXPECT_EQ(recorder.completions(), 1);
    EXPECT_FALSE(recorder.completedOnMainThread());  // the session's queue
    const auto result = recorder.result();
    ASSERT_TRUE(result);

    auto expectedLogs = scenario.logs;
    // The session's error text and code come from the platform, so the expected line is built from
    // the reported error and put wherever the row holds transportErrorLine.
    if (const auto* error = result->transportError()) {
        // The connection failure as the session describes it.
        ASSERT_EQ(scenario.result, transportErrorLine) << result->description();
        // A dropped connection must not surface as a cancellation.
        EXPECT_NE(error->code, URLError::cancelled);
        const auto line =
            "URLSession Error during send: " + error->description + " (" + std::to_string(error->code) + ")";
        for (auto& text : expectedLogs) {
            text = text == transportErrorLine ? line : text;
        }
    } else {
        EXPECT_EQ(result->description(), scenario.result);
    }
    EXPECT_EQ(recorder.logLines(), expectedLogs);

    // Processing and the tweet report exact values; the chunks report each
    // chunk's whole body once it has gone out.
    const auto afterFinalizing = recorder.progressAfter("Finalizing");
    ASSERT_EQ(afterFinalizing.size(), scenario.progressAfterFinalizing.size());
    for (std::size_t i = 0; i < afterFinalizing.size(); ++i) {
        EXPECT_FLOAT_EQ(afterFinalizing[i], scenario.progressAfterFinalizing[i]) << i;
    }
    if (scenario.wholeFileArrives) {
        const auto values = recorder.progressValues();
        const auto bytes = test::movieBytes(scenario.fileSize);
        // Each segment's APPEND body is rebuilt with that media id and the file's bytes, the last
        // substr taking only the tail, 7 bytes for 3 * chunk + 7; the value appendProgress derives
        // from its size must appear among the reported values, in any order.
        for (std::size_t segment = 0; segment * chunk < bytes.size(); ++segment) {
            const auto body = appendRequestBody("710511363345354753", segment,
                                                std::string_view(bytes).substr(segment * chunk, chunk));
            const auto expected = appendProgress(static_cast<std::int64_t>(segment), chunk,
                                                 static_cast<std::int64_t>(body.size()), bytes.size());
            EXPECT_NE(std::find(values.begin(), values.end(), expected), values.end()) << segment;
        }
    }

    auto& backend = harness.fake().backend();
    // Compared exactly, so a missing or extra retry, STATUS or TWEET fails the test.
    EXPECT_EQ(backend.commandLog(), scenario.commands);
    // Every request, resends included, carried authorization the fake service accepted.
    EXPECT_TRUE(harness.fake().allAuthorized());
    EXPECT_EQ(backend.violations(), std::vector<std::string>{});
    if (scenario.wholeFileArrives) {
        // The fake service's reassembly of the chunks must hash the same as the file on disk.
        EXPECT_EQ(backend.reassembledSha256(), test::sha256Hex(test::readFile(file)));
    }
    for (const auto& request : backend.requests()) {
        if (request.command == "TWEET") {
            EXPECT_EQ(request.parameters.at("status"), "Look [at] this & that");
            EXPECT_EQ(request.contentType, "application/x-www-form-urlencoded; charset=utf-8");
        }
    }

    // Every outcome lets go of the session and the chunk bodies.
    EXPECT_EQ(harness.uploader()->urlSession(), nullptr);
    EXPECT_EQ(harness.uploader()->chunkBodiesHeld(), 0u);
}

// Each test is named after its scenario, so names must be unique and use only characters gtest
// accepts; that is why reused rows get new names.
INSTANTIATE_TEST_SUITE_P(Scripted, UploadScenario, ::testing::ValuesIn(scenarios()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qf
