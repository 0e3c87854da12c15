// What the session sends and how it reports answers: the request on the wire,
// chunked and compressed answers, incremental data, redirects and 1xx answers,
// uploads with progress, many tasks at once and connection reuse.

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <future>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include <zlib.h>

#include "session_fixture.h"
#include "support/loopback/loopback_server.h"
#include "support/loopback/raw_server.h"
#include "support/temp_home.h"

namespace qf::test {
namespace {

using Kind = SessionEvent::Kind;

// The zlib stream of text, as a "deflate" content coding carries it.
std::string zlibDeflate(std::string_view text) {
    // compressBound gives the worst-case output size. compress2 at level 9 writes a zlib stream
    // with header and checksum, the format the "deflate" content coding uses, and updates size to
    // the real length, which resize then keeps.
    std::string deflated(compressBound(static_cast<uLong>(text.size())), '\0');
    auto size = static_cast<uLongf>(deflated.size());
    const int status =
        compress2(reinterpret_cast<Bytef*>(deflated.data()), &size,
                  reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only be used in a function
    // that returns void.
    EXPECT_EQ(status, Z_OK);
    deflated.resize(size);
    return deflated;
}

std::string binaryBytes(std::size_t size, unsigned seed) {
    // The generator is seeded, so the same seed always gives the same bytes; the low byte of each
    // draw ranges over all 256 values, NUL and CR/LF included.
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(random() & 0xFF);
    return out;
}

TEST_F(SessionTest, AnswersAreDeliveredInOrderOnTheDelegateQueue) {
    RecordingRawServer server([](const RawRequest&) {
        // Two header lines share a name in different case; the test expects one case-insensitive
        // field with the values joined as "a, b".
        return httpAnswer(200, "OK", {"X-Answer: 42", "x-multi: a", "X-Multi: b"}, "hello");
    });
    auto task = run(URLRequest(server.url("/hello")));
    ASSERT_FALSE(delegate->completionError(task->taskIdentifier()));
    const auto events = delegate->eventsOf(task->taskIdentifier());
    // At least one response, one data and one completion event, although the body may arrive in
    // more than one chunk.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front().kind, Kind::response);
    EXPECT_EQ(events.back().kind, Kind::complete);
    const auto response = *delegate->response(task->taskIdentifier());
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.url, server.url("/hello"));
    EXPECT_EQ(response.value("x-answer"), "42");
    EXPECT_EQ(response.value("X-MULTI"), "a, b");
    EXPECT_EQ(response.allHeaderFields.count("Content-Length"), 1u);
    EXPECT_EQ(response.expectedContentLength, 5);
    EXPECT_EQ(delegate->body(task->taskIdentifier()), "hello");
    EXPECT_EQ(task->state(), URLSessionTask::State::completed);
    EXPECT_EQ(task->response()->statusCode, 200);
    expectAllOnDelegateQueue();
}

TEST_F(SessionTest, AnswersWithoutABodyStillReportTheirResponse) {
    RecordingRawServer server([](const RawRequest& request) {
        if (request.method == "HEAD") {
            // The HEAD answer announces 5 bytes but carries none; the client must not wait for
            // them and must still report that length.
            return std::string("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nX-Head: 1\r\n\r\n");
        }
        return httpAnswer(204, "No Content", {"X-Empty: 1"}, "");
    });
    struct Case {
        const char* method;
        int status;
        const char* field;
        std::int64_t expectedLength;
    };
    for (const Case& c : {Case{"HEAD", 200, "X-Head", 5}, Case{"DELETE", 204, "X-Empty", 0}}) {
        SCOPED_TRACE(c.method);
        auto task = run(URLRequest(server.url("/nothing"), c.method));
        const auto id = task->taskIdentifier();
        EXPECT_FALSE(delegate->completionError(id));
        const auto events = delegate->eventsOf(id);
        // Exactly response and completion: neither answer may produce a data event, even an empty
        // one.
        ASSERT_EQ(events.size(), 2u);
        EXPECT_EQ(events[0].kind, Kind::response);
        EXPECT_EQ(events[0].response.statusCode, c.status);
        EXPECT_EQ(events[0].response.value(c.field), "1");
        EXPECT_EQ(events[0].response.expectedContentLength, c.expectedLength);
        EXPECT_EQ(events[1].kind, Kind::complete);
        EXPECT_EQ(server.requests().back().method, c.method);
    }
}

TEST(URLRequestTest, HeaderFieldsIgnoreTheCaseOfTheirNames) {
    URLRequest request("http://127.0.0.1/");
    // setValue replaces a value whatever the case of the name, and addValue appends to it. So the
    // map holds two entries, and Accept reads "a, b".
    request.setValue("text/plain", "content-type");
    request.setValue("application/json", "Content-Type");
    request.addValue("a", "Accept");
    request.addValue("b", "ACCEPT");
    EXPECT_EQ(request.allHTTPHeaderFields.size(), 2u);
    EXPECT_EQ(request.value("CONTENT-TYPE"), "application/json");
    // The Accept entry keeps the spelling it was first added with and comes before Content-Type.
    EXPECT_EQ(request.allHTTPHeaderFields.begin()->first, "Accept");
    EXPECT_EQ(request.value("accept"), "a, b");
    EXPECT_FALSE(request.value("Authorization"));
    EXPECT_EQ(request.httpMethod, "GET");
    EXPECT_FALSE(request.httpBody);
    // A fresh request defaults to GET, with no body and no time-out of its own.
    EXPECT_FALSE(request.timeoutInterval);
}

struct WireCase {
    const char* name;
    const char* method;  // null: the request's default method
    std::optional<std::string> body;
    std::vector<std::pair<std::string, std::string>> fields;
    const char* expectedStart;                 // request line and nothing else before the headers
    std::optional<std::string> contentLength;  // absent: no Content-Length at all
    std::optional<std::string> contentType;    // absent: no Content-Type at all
    bool upload = false;                       // the body goes to an upload task, not the request
    bool bodyDropped = false;                  // the body is not sent at all
};

TEST_F(SessionTest, RequestsGoOutExactlyAsBuilt) {
    // 70000 random bytes plus NUL, CR LF and "--". The explicit length 5 is needed because a plain
    // C-string constructor would stop at the NUL.
    const std::string binary = binaryBytes(70000, 7) + std::string("\0\r\n--", 5);
    // One case to a row (clang-format would give each field a line of its own).
    // clang-format off
    const std::vector<WireCase> cases = {
        {"get with query", "GET", std::nullopt, {{"Authorization", "OAuth a=\"1\""}},
         "GET /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", std::nullopt, std::nullopt},
        {"get with form type", "GET", std::nullopt,
         {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}},
         "GET /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", std::nullopt,
         "application/x-www-form-urlencoded; charset=utf-8"},
        {"form post", "POST", std::string("status=hi%20there&x=1"),
         {{"Content-Type", "application/x-www-form-urlencoded; charset=utf-8"}, {"Content-Length", "999"}},
         "POST /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", "21",
         "application/x-www-form-urlencoded; charset=utf-8"},
        {"binary post without type", "POST", binary, {},
         "POST /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", std::to_string(binary.size()), std::nullopt},
        {"post without body", "POST", std::nullopt, {},
         "POST /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", "0", std::nullopt},
        {"delete without body", "DELETE", std::nullopt, {},
         "DELETE /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", std::nullopt, std::nullopt},
        {"put with body", "PUT", std::string("{}"), {{"Content-Type", "application/json"}},
         "PUT /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", "2", "application/json"},
        {"empty post body", "POST", std::string(), {}, "POST /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n",
         "0", std::nullopt},
        {"get with body", "GET", std::string("q=1"), {}, "GET /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n",
         "3", std::nullopt},
        {"upload on the default method", nullptr, std::string("raw"), {},
         "GET /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", "3", std::nullopt, true},
        {"upload with delete", "DELETE", std::string("raw"), {},
         "DELETE /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n", "3", std::nullopt, true},
        {"head with body", "HEAD", std::string("q=1"), {}, "HEAD /path/x.json?b=2&a=%5B1%5D HTTP/1.1\r\n",
         std::nullopt, std::nullopt, false, true},
    };
    // clang-format on
    RecordingRawServer server([](const RawRequest& request) {
        // The HEAD answer again announces 2 bytes without sending them, so the connection stays
        // usable for the next case.
        if (request.method == "HEAD") return std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n");
        return httpAnswer(200, "OK", {}, "ok");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The percent-encoded brackets are expected to reach the request line unchanged, not
        // decoded or encoded twice.
        const std::string url = server.url("/path/x.json?b=2&a=%5B1%5D");
        // A null method means the case uses the one-argument constructor and so the request's
        // default method.
        URLRequest request = c.method ? URLRequest(url, c.method) : URLRequest(url);
        // Upload cases keep httpBody empty; their bytes go to uploadTask instead.
        if (!c.upload) request.httpBody = c.body;
        for (const auto& [name, value] : c.fields) request.setValue(value, name);
        request.setValue("yes", "X-Custom");
        // An empty value must still be sent as one header line.
        request.setValue("", "X-Empty");
        // A value holding CR LF is expected to be dropped whole: neither X-Bad nor an Injected
        // line may reach the server.
        request.setValue("a\r\nInjected: 1", "X-Bad");
        // The server is shared by all cases, so each case must add exactly one request to this
        // earlier count.
        const auto before = server.requests().size();
        auto task = c.upload ? session->uploadTask(request, *c.body) : session->dataTask(request);
        task->resume();
        ASSERT_TRUE(delegate->waitForCompletion(task->taskIdentifier()));
        ASSERT_FALSE(delegate->completionError(task->taskIdentifier()));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const RawRequest& sent = requests.back();
        // rfind with position 0 only matches at the start, so this checks that the head begins
        // with the expected request line.
        EXPECT_EQ(sent.head.rfind(c.expectedStart, 0), 0u) << sent.head;
        EXPECT_EQ(sent.header("Host"), "127.0.0.1:" + std::to_string(server.raw().port()));
        // Content-Length comes from the real body: the form post's own "999" is replaced by 21,
        // the length of its body. A POST without a body gets "0", while GET, DELETE and HEAD
        // without one get none.
        EXPECT_EQ(sent.header("Content-Length"), c.contentLength);
        EXPECT_EQ(sent.headerCount("Content-Length"), c.contentLength ? 1u : 0u);
        EXPECT_EQ(sent.header("Content-Type"), c.contentType);
        EXPECT_EQ(sent.header("X-Custom"), "yes");
        EXPECT_EQ(sent.headerCount("X-Empty"), 1u);
        EXPECT_EQ(sent.header("X-Empty"), "");
        EXPECT_EQ(sent.headerCount("X-Bad"), 0u);
        EXPECT_EQ(sent.headerCount("Injected"), 0u);
        EXPECT_EQ(sent.headerCount("Expect"), 0u);
        EXPECT_EQ(sent.headerCount("Cookie"), 0u);
        EXPECT_TRUE(sent.header("Accept-Encoding").has_value());
        for (const auto& [name, value] : c.fields) {
            // Content-Length is skipped because the caller's value is expected to be replaced, as
            // checked above.
            if (name != "Content-Length") {
                EXPECT_EQ(sent.header(name), value) << name;
            }
        }
        // HEAD is the one case whose body must not be sent at all.
        EXPECT_EQ(sent.body, c.bodyDropped ? "" : c.body.value_or(""));
    }
}

TEST_F(SessionTest, ChunkedAndCompressedAnswersArriveDecoded) {
    const std::string text = "The quick brown fox jumps over the lazy dog. " + binaryBytes(5000, 3);
    const std::string deflated = zlibDeflate(text);

    RecordingRawServer server([&](const RawRequest& request) {
        if (request.target == "/chunked") {
            // Chunk sizes are hex: 5 for "hello", 1 for ",", 0x10 = 16 for the space and 15
            // characters. A zero chunk and a trailer end the body, and none of them may appear in
            // the data.
            return httpAnswer(200, "OK", {"Transfer-Encoding: chunked"},
                              "5\r\nhello\r\n1\r\n,\r\n10\r\n 0123456789abcde\r\n0\r\nX-Trailer: t\r\n\r\n");
        }
        // Every other target gets the zlib-compressed text under "deflate".
        return httpAnswer(200, "OK", {"Content-Encoding: deflate"}, deflated);
    });
    auto chunked = run(URLRequest(server.url("/chunked")));
    EXPECT_FALSE(delegate->completionError(chunked->taskIdentifier()));
    EXPECT_EQ(delegate->body(chunked->taskIdentifier()), "hello, 0123456789abcde");
    // A chunked answer has no Content-Length, so the expected length is -1.
    EXPECT_EQ(delegate->response(chunked->taskIdentifier())->expectedContentLength, -1);

    auto compressed = run(URLRequest(server.url("/deflate")));
    EXPECT_FALSE(delegate->completionError(compressed->taskIdentifier()));
    EXPECT_EQ(delegate->body(compressed->taskIdentifier()), text);
}

TEST_F(SessionTest, DataIsDeliveredAsItArrives) {
    std::promise<void> firstSeen;
    auto firstSeenFuture = firstSeen.get_future().share();
    RawServer server([&](RawConnection& connection) {
        if (!connection.readRequest()) return;
        connection.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nfirst");
        // A shared future is needed because the server thread waits on it while the promise is
        // fulfilled on the delegate queue.
        firstSeenFuture.wait();  // the client has the first half before the second is sent
        connection.send("-last");
        connection.waitForClose();
    });
    std::once_flag once;
    delegate->onData = [&](URLSessionTask&, std::string_view) {
        // onData runs for every chunk, and a second set_value would throw, hence call_once.
        std::call_once(once, [&] { firstSeen.set_value(); });
    };
    auto task = run(URLRequest(server.url("/slow")));
    EXPECT_FALSE(delegate->completionError(task->taskIdentifier()));
    const auto events = delegate->eventsOf(task->taskIdentifier());
    std::vector<std::string> pieces;
    for (const auto& e : events)
        if (e.kind == Kind::data) pieces.push_back(e.data);
    // The server holds "-last" back until the client has delivered "first", so the two halves must
    // arrive as two separate data events.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0], "first");
    EXPECT_EQ(pieces[1], "-last");
}

TEST_F(SessionTest, RedirectsAndInterimAnswersAreSkipped) {
    RecordingRawServer server([](const RawRequest& request) {
        const std::string& target = request.target;
        if (target == "/start") {
            // A 100 Continue comes before the 302 in the same reply; both are interim answers that
            // the delegate must not see.
            return std::string("HTTP/1.1 100 Continue\r\n\r\n") +
                   httpAnswer(302, "Found", {"Location: /hop/1", "X-Redirect: 1"}, "moved body");
        }
        if (target.rfind("/hop/", 0) == 0) {
            const int hop = std::stoi(target.substr(5));
            // Hops 1 to 15 redirect onward and /hop/16 answers, after a 103 interim answer.
            if (hop < 16) {
                return httpAnswer(301, "Moved", {"Location: /hop/" + std::to_string(hop + 1)}, "");
            }
            return std::string("HTTP/1.1 103 Early Hints\r\nLink: </x>\r\n\r\n") +
                   httpAnswer(200, "OK", {"X-Final: yes"}, "done");
        }
        if (target.rfind("/loop/", 0) == 0) {
            const int hop = std::stoi(target.substr(6));
            // The loop redirects forever, so only the redirect limit can end it.
            return httpAnswer(307, "Again", {"Location: /loop/" + std::to_string(hop + 1)}, "");
        }
        return httpAnswer(404, "Not Found", {}, "nothing here");
    });

    // /start redirects to /hop/1, then 15 more hops: 16 redirects in all.
    auto followed = run(URLRequest(server.url("/start")));
    ASSERT_FALSE(delegate->completionError(followed->taskIdentifier()));
    // Only the final 200 is reported; none of the 1xx or 3xx answers produce a response event.
    EXPECT_EQ(delegate->count(Kind::response, followed->taskIdentifier()), 1u);
    const auto response = *delegate->response(followed->taskIdentifier());
    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.url, server.url("/hop/16"));
    EXPECT_EQ(response.value("X-Final"), "yes");
    // Headers of the redirects and of the 103 answer must not be merged into the final response.
    EXPECT_FALSE(response.value("X-Redirect"));
    EXPECT_FALSE(response.value("Link"));
    EXPECT_EQ(delegate->body(followed->taskIdentifier()), "done");

    // A seventeenth redirect is too many.
    auto looping = run(URLRequest(server.url("/loop/0")));
    const auto error = delegate->completionError(looping->taskIdentifier());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, URLError::unknown);
    // /loop/0 plus 16 followed redirects gives 17 requests ending at /loop/16. The seventeenth
    // redirect is refused without a request.
    EXPECT_EQ(server.requests().back().target, "/loop/16");

    // An error status is an answer, not a transfer failure.
    auto missing = run(URLRequest(server.url("/missing")));
    // A 404 is delivered like any other answer, body included, and completes without an error.
    EXPECT_FALSE(delegate->completionError(missing->taskIdentifier()));
    EXPECT_EQ(delegate->response(missing->taskIdentifier())->statusCode, 404);
    EXPECT_EQ(delegate->body(missing->taskIdentifier()), "nothing here");
}

struct UploadCase {
    const char* name;
    bool fromFile;
    std::size_t size;
};

TEST_F(SessionTest, UploadsReportEveryByteSent) {
    RecordingRawServer server([](const RawRequest& request) {
        // The server answers with the size of the body it read, so the delegate's body shows
        // whether every byte arrived.
        return httpAnswer(201, "Created", {}, std::to_string(request.body.size()));
    });
    for (const UploadCase& c :
         {UploadCase{"bytes", false, 3 * 1024 * 1024 + 17}, UploadCase{"file", true, 2 * 1024 * 1024 + 5},
          UploadCase{"small file", true, 1}}) {
        SCOPED_TRACE(c.name);
        // Seeding with the size gives each case different bytes.
        const std::string body = binaryBytes(c.size, static_cast<unsigned>(c.size));
        URLRequest request(server.url("/media/upload.json"), "POST");
        request.setValue("multipart/form-data; boundary=xyz", "Content-Type");
        std::shared_ptr<URLSessionTask> task;
        if (c.fromFile) {
            const auto file = TempHome::path() / (std::string(c.name) + ".bin");
            {
                std::ofstream out(file, std::ios::binary);
                out << body;
            }
            task = session->uploadTask(request, file);
        } else {
            task = session->uploadTask(request, body);
        }
        EXPECT_EQ(task->kind(), URLSessionTask::Kind::upload);
        task->resume();
        ASSERT_TRUE(delegate->waitForCompletion(task->taskIdentifier()));
        ASSERT_FALSE(delegate->completionError(task->taskIdentifier()));
        EXPECT_EQ(server.requests().back().body, body);
        EXPECT_EQ(server.requests().back().header("Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(server.requests().back().headerCount("Expect"), 0u);
        EXPECT_EQ(server.requests().back().header("Content-Type"), "multipart/form-data; boundary=xyz");
        EXPECT_EQ(delegate->body(task->taskIdentifier()), std::to_string(body.size()));

        // Progress must add up: each report sends more than 0 bytes and adds to a running total.
        // For example, reports of 1000 and 500 for a 1500-byte body give totals 1000 and 1500, and
        // the final total equals the body size.
        std::int64_t previous = 0;
        std::size_t reports = 0;
        for (const auto& e : delegate->eventsOf(task->taskIdentifier())) {
            if (e.kind != Kind::sent) continue;
            ++reports;
            EXPECT_GT(e.bytesSent, 0);
            EXPECT_EQ(e.totalSent, previous + e.bytesSent);
            EXPECT_EQ(e.totalExpected, static_cast<std::int64_t>(body.size()));
            previous = e.totalSent;
        }
        EXPECT_GE(reports, 1u);
        EXPECT_EQ(previous, static_cast<std::int64_t>(body.size()));
        // The last progress report comes before the completion.
        const auto events = delegate->eventsOf(task->taskIdentifier());
        EXPECT_EQ(events.back().kind, Kind::complete);
    }
}

TEST_F(SessionTest, AnUnreadableUploadFileFailsWithoutSending) {
    RecordingRawServer server([](const RawRequest&) { return httpAnswer(200, "OK", {}, ""); });
    auto task =
        session->uploadTask(URLRequest(server.url("/upload"), "POST"), TempHome::path() / "no-such-file.bin");
    task->resume();
    ASSERT_TRUE(delegate->waitForCompletion(task->taskIdentifier()));
    const auto error = delegate->completionError(task->taskIdentifier());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, URLError::unknown);
    EXPECT_FALSE(error->localizedDescription().empty());
    EXPECT_EQ(server.raw().connectionCount(), 0u);
}

TEST_F(SessionTest, ManyTasksRunAtOnce) {
    LoopbackServer server;
    // The route's digits are echoed back, so each task's body identifies which request it belongs
    // to.
    server.server().Get(R"(/item/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("item " + std::string(request.matches[1]), "text/plain");
    });
    server.start();
    constexpr int count = 64;
    std::vector<std::shared_ptr<URLSessionTask>> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(session->dataTask(URLRequest(server.url("/item/" + std::to_string(i)))));
    }
    // Every task is created before any is resumed, so all 64 are in flight together.
    for (auto& task : tasks) task->resume();
    // Each test gets a fresh fixture, so the 64 completions counted here can only belong to these
    // tasks.
    ASSERT_TRUE(delegate->waitForCompletions(count));
    std::set<std::uint64_t> identifiers;
    for (int i = 0; i < count; ++i) {
        const auto id = tasks[static_cast<std::size_t>(i)]->taskIdentifier();
        identifiers.insert(id);
        EXPECT_FALSE(delegate->completionError(id));
        EXPECT_EQ(delegate->body(id), "item " + std::to_string(i));
        EXPECT_EQ(delegate->count(Kind::complete, id), 1u);
    }
    // A set that is smaller than 64 would mean two tasks shared an identifier.
    EXPECT_EQ(identifiers.size(), static_cast<std::size_t>(count));
    // Completed tasks are expected to be dropped from the session's task list.
    EXPECT_TRUE(session->allTasks().empty());
    expectAllOnDelegateQueue();
}

TEST_F(SessionTest, ConnectionsAreReusedAcrossTasksAndSessionsButCookiesAreNot) {
    RecordingRawServer server([](const RawRequest&) {
        return httpAnswer(200, "OK", {"Set-Cookie: session=abc; Path=/"}, "again");
    });
    for (int i = 0; i < 5; ++i) {
        auto task = run(URLRequest(server.url("/again")));
        EXPECT_FALSE(delegate->completionError(task->taskIdentifier()));
    }
    auto other = std::make_shared<RecordingDelegate>();
    // A second session with a default-constructed configuration and its own delegate.
    auto second = URLSession::make({}, other);
    auto task = second->dataTask(URLRequest(server.url("/again")));
    task->resume();
    ASSERT_TRUE(other->waitForCompletion(task->taskIdentifier()));
    EXPECT_EQ(server.requests().size(), 6u);
    // Six requests over one connection: both sessions are expected to reuse the same connection.
    // The Set-Cookie answer must not lead to a Cookie header on any later request.
    EXPECT_EQ(server.raw().connectionCount(), 1u);
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.headerCount("Cookie"), 0u);
    }
}

// Takes a long answer slowly: it stops at its first piece until released, and
// keeps only a checksum of what it was given.
class SlowBodyDelegate : public URLSessionDelegate {
public:
    void didReceiveData(URLSession&, URLSessionTask&, std::string_view data) override {
        // Every call blocks until the test fulfils the promise, so the first chunk stalls delivery
        // of everything after it.
        released.wait();
        // A running CRC over the chunks in order keeps memory small; a lost, repeated or reordered
        // chunk changes the result.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
        received += data.size();
    }
    void didComplete(URLSession&, URLSessionTask&, const std::optional<URLError>& error) override {
        failed = error.has_value();
        done.set_value();
    }

    std::shared_future<void> released;
    std::promise<void> done;
    // crc32 with no data returns zlib's starting value for a running checksum.
    uLong crc = crc32(0, nullptr, 0);
    std::size_t received = 0;
    bool failed = false;
};

TEST(URLSessionFlowTest, ASlowDelegateHoldsTheServerBackAndLosesNothing) {
    // Far more than the transfer may keep waiting for its delegate plus what
    // the connection's socket buffers hold.
    constexpr std::size_t kBlock = std::size_t{64} * 1024;
    // 1536 blocks of 64 KiB make 96 MiB.
    constexpr std::size_t kTotal = 1536 * kBlock;  // 96 MiB
    std::string body;
    body.reserve(kTotal);
    // Each 64 KiB block is one letter, cycling through a to z. Misplaced blocks change the
    // checksum, and the body compresses to a small deflate stream.
    for (std::size_t b = 0; body.size() < kTotal; ++b) body.append(kBlock, static_cast<char>('a' + b % 26));
    // 96 MiB is about 100.7 million bytes, which fits in the 32-bit uInt length.
    const uLong bodyCrc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(body.data()),
                                static_cast<uInt>(body.size()));
    const std::string deflated = zlibDeflate(body);

    // As sent, and compressed (held back and resumed inside the decoder).
    for (const bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "deflate" : "identity");
        const std::string& wire = compressed ? deflated : body;
        std::atomic<std::size_t> sent{0};
        RawServer server([&](RawConnection& connection) {
            if (!connection.readRequest()) return;
            // Content-Length is the size on the wire, which is the compressed size in the deflate
            // case.
            connection.send(std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n") +
                            (compressed ? "Content-Encoding: deflate\r\n" : "") +
                            "Content-Length: " + std::to_string(wire.size()) + "\r\n\r\n");
            for (std::size_t at = 0; at < wire.size(); at += kBlock) {
                const std::string_view piece = std::string_view(wire).substr(at, kBlock);
                // send returning false means the connection is gone, so the server stops writing.
                if (!connection.send(piece)) return;
                // Atomic, because the server thread adds to it while the test thread reads it.
                sent += piece.size();
            }
            connection.waitForClose();
        });

        std::promise<void> release;
        auto delegate = std::make_shared<SlowBodyDelegate>();
        delegate->released = release.get_future().share();
        auto session = URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate);
        session->dataTask(URLRequest(server.url("/long")))->resume();

        // Only the identity case checks this bound; the compressed wire is small enough to fit
        // wholly in socket buffers anyway.
        if (!compressed) {
            // Without a bound, the whole answer would be read into memory
            // within milliseconds while the delegate is stuck.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
            // Polls for up to 1 s; the server must still have sent less than half, 48 MiB, while
            // the delegate is stuck.
            while (sent.load() < kTotal / 2 && std::chrono::steady_clock::now() < giveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_LT(sent.load(), kTotal / 2);
        }

        // Releases the blocked callback and every later one, since they all wait on the same
        // shared future.
        release.set_value();
        ASSERT_EQ(delegate->done.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
        EXPECT_FALSE(delegate->failed);
        // received counts decoded bytes, so it must equal kTotal in both cases.
        EXPECT_EQ(delegate->received, kTotal);
        EXPECT_EQ(delegate->crc, bodyCrc);
        // The session is told to finish and invalidate before it and its delegate go out of scope
        // at the end of the iteration.
        session->finishTasksAndInvalidate();
    }
}

}  // namespace
}  // namespace qf::test
