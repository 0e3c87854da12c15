#pragma once

// A scripted streaming server for the stream tests: the script writes the
// answer chunk by chunk on the server's thread and can wait until the
// client saw a message or stopped the stream.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "api/core/chirp.h"
#include "platform/core/dispatch.h"
#include "support/fake_service/fake_service.h"
#include "support/loopback/raw_server.h"

namespace qf::test {

using namespace std::chrono_literals;

// What the caller's handlers received, counted across threads so that the
// server can wait until a message was seen.
class Received {
public:
    JSONResultHandler progress() {
        return [this](const JSON& message) { add(messages_, message); };
    }
    StallWarningHandler stall() {
        return [this](const std::optional<std::string>& code, const std::optional<std::string>& message,
                      const std::optional<std::int64_t>& percent) {
            std::lock_guard lock(mutex_);
            EXPECT_TRUE(isMainThread());
            warnings_.push_back({code, message, percent});
            changed_.notify_all();
        };
    }
    FailureHandler failure() {
        return [this](const RequestError& error) {
            std::lock_guard lock(mutex_);
            EXPECT_TRUE(isMainThread());
            failures_.push_back(error);
            changed_.notify_all();
        };
    }

    // Called on the server's thread: waits (bounded) until count messages were seen.
    bool waitForMessages(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return messages_.size() >= count; });
    }

    // The test thread marks the moment it stopped the stream; the server's
    // thread waits for it (bounded).
    void markStopped() {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        changed_.notify_all();
    }
    bool waitForStop() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 20s, [&] { return stopped_; });
    }

    std::size_t messageCount() const {
        std::lock_guard lock(mutex_);
        return messages_.size();
    }
    std::vector<JSON> messages() const {
        std::lock_guard lock(mutex_);
        return messages_;
    }
    struct Warning {
        std::optional<std::string> code;
        std::optional<std::string> message;
        std::optional<std::int64_t> percentFull;
    };
    std::vector<Warning> warnings() const {
        std::lock_guard lock(mutex_);
        return warnings_;
    }
    std::vector<RequestError> failures() const {
        std::lock_guard lock(mutex_);
        return failures_;
    }

private:
    void add(std::vector<JSON>& into, const JSON& value) {
        std::lock_guard lock(mutex_);
        EXPECT_TRUE(isMainThread());
        into.push_back(value);
        changed_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<JSON> messages_;
    std::vector<Warning> warnings_;
    std::vector<RequestError> failures_;
    bool stopped_ = false;
};

// One piece of a chunked body.
inline std::string chunk(std::string_view bytes) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx\r\n", bytes.size());
    return std::string(size) + std::string(bytes) + "\r\n";
}

inline const std::string streamHead =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";

// A scripted stream: the script runs on the server's thread for the one
// connection, after the request was read.
class ScriptedStream : public ::testing::Test {
protected:
    using Script = std::function<void(RawConnection&, const RawRequest&)>;

    void serve(Script script) {
        server = std::make_unique<RawServer>([script = std::move(script)](RawConnection& connection) {
            auto request = connection.readRequest();
            if (!request) return;
            script(connection, *request);
            connection.waitForClose();
        });
        url = std::make_unique<ScopedServiceURL>(server->baseURL());
    }

    // Runs the main queue until the stream failed (stopped, timed out,
    // refused); false when it did not within the bound.
    bool runUntilFailure(Duration bound = std::chrono::seconds(30)) {
        if (!RunLoop::runUntil([&] { return !received.failures().empty(); }, bound)) return false;
        RunLoop::drain();
        EXPECT_EQ(received.failures().size(), 1u);
        return true;
    }

    // Declared first: the server's thread and the closures of a request use it.
    Received received;
    std::unique_ptr<RawServer> server;
    std::unique_ptr<ScopedServiceURL> url;
    std::shared_ptr<Chirp> chirp = std::make_shared<Chirp>("ck", "cs", "tk", "ts");
};

}  // namespace qf::test
