// The table of every wrapper over the wire: an OAuth-signed Chirp against
// the loopback fake service, which checks each signature on its own and
// records method, path, query, form and multipart parts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "api/endpoints/endpoint_table.h"
#include "platform/core/dispatch.h"
#include "support/fake_service/fake_service.h"

namespace qf::test {
namespace {

const std::string consumerKey = "consumer-key";
const std::string consumerSecret = "consumer secret/+=";
const std::string token = "12-token";
const std::string tokenSecret = "token secret&?";
const std::string body = R"({"ids":[],"users":[],"lists":[],"privacy":"p","tos":"t","statuses":[]})";

using TextPairs = std::vector<std::pair<std::string, std::string>>;

TextPairs sortedPairs(TextPairs pairs) {
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

class WireTable : public ::testing::Test {
protected:
    WireTable() {
        service.addConsumer(consumerKey, consumerSecret);
        service.addToken(token, tokenSecret);
    }

    // Sends the call and waits for its one result (or a failure). A stream's
    // body is one document: it arrives as a message, and the end of the
    // stream must not bring it a second time, so a stream is watched a while
    // longer.
    void run(const Row& row, const std::function<void(Chirp&, Sink&)>& call,
             const std::vector<Entry>& expected) {
        const std::string wirePath = "/1.1/" + row.path;
        service.routeStatic(std::string(rawValue(row.method)), wirePath, 200, body);
        const auto before = service.requestCount();
        Sink sink;
        call(*chirp, sink);
        ASSERT_TRUE(RunLoop::runUntil([&] { return sink.count() >= 1; }));
        if (row.form == Form::stream) {
            RunLoop::runUntil([&] { return sink.count() > 1; }, std::chrono::milliseconds(200));
        }
        EXPECT_EQ(sink.count(), 1u);
        ASSERT_EQ(service.requestCount(), before + 1);
        EXPECT_EQ(sink.failures(), 0u) << (sink.failures() ? qf::describe(*sink.results().back().error) : "");

        const RecordedRequest request = service.lastRequest();
        EXPECT_TRUE(request.authorized) << request.authorizationProblem;
        EXPECT_EQ(request.method, rawValue(row.method));
        EXPECT_EQ(request.path, wirePath);

        TextPairs expectedText;
        std::vector<Entry> files;
        for (const auto& entry : expected) {
            if (entry.key == Chirp::DataParameters::dataKey) continue;
            if (entry.kind == Entry::Kind::data) {
                files.push_back(entry);
            } else {
                expectedText.emplace_back(entry.key, entry.text);
            }
        }
        if (!files.empty()) {
            // A multipart body: the file part, then every other entry as a text part.
            TextPairs textParts;
            for (const auto& part : request.parts) {
                if (part.filename.empty() && part.content_type.empty())
                    textParts.emplace_back(part.name, part.content);
            }
            EXPECT_EQ(sortedPairs(textParts), sortedPairs(expectedText));
            for (const auto& file : files) {
                const auto* part = request.part(file.key);
                ASSERT_NE(part, nullptr) << file.key;
                EXPECT_EQ(part->content, file.text);
                EXPECT_EQ(part->content_type, "application/octet-stream");
            }
            EXPECT_EQ(request.part(Chirp::DataParameters::dataKey), nullptr);
        } else if (row.method == HTTPMethodType::GET) {
            EXPECT_EQ(sortedPairs(request.queryParameters), sortedPairs(expectedText));
            EXPECT_TRUE(request.formParameters.empty());
        } else {
            EXPECT_EQ(sortedPairs(request.formParameters), sortedPairs(expectedText));
            EXPECT_TRUE(request.queryParameters.empty());
        }
    }

    FakeService service;
    ScopedServiceURL url{service.root()};
    std::shared_ptr<Chirp> chirp = std::make_shared<Chirp>(consumerKey, consumerSecret, token, tokenSecret);
};

TEST_F(WireTable, RequiredValuesOnly) {
    for (const auto& row : allRows()) {
        SCOPED_TRACE(row.name);
        run(row, row.callRequired, row.requiredEntries);
    }
}

TEST_F(WireTable, EveryOption) {
    for (const auto& row : allRows()) {
        if (!row.callFull) continue;
        SCOPED_TRACE(row.name);
        run(row, row.callFull, row.fullEntries);
    }
}

}  // namespace
}  // namespace qf::test
