#pragma once

// Helpers shared by the network tests: collecting what a request's callbacks
// received (RunLoop::runUntil runs the main queue until it has ended).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/core/http_request.h"
#include "api/core/json.h"
#include "platform/core/dispatch.h"

namespace qf::test {

// What one request's callbacks saw; every callback checks that it runs on the main thread.
struct Outcome {
    int successes = 0;
    int failures = 0;
    bool offMainThread = false;
    std::string body;
    std::optional<JSON> json;
    std::optional<HTTPURLResponse> response;
    std::optional<RequestError> error;
    std::vector<std::string> chunks;
    std::vector<JSON> messages;

    bool finished() const { return successes + failures > 0; }
    SuccessHandler success();
    FailureHandler failure();
    DownloadProgressHandler progress();
    std::function<void(const JSON&, const HTTPURLResponse&)> jsonSuccess();
    std::function<void(const JSON&, const HTTPURLResponse&)> jsonProgress();

    // The ChirpError received (fails the test when there is none).
    const ChirpError& chirpError() const;
    int urlErrorCode() const;  // 0 when the failure was no URLError
};

}  // namespace qf::test
