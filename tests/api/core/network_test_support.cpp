/*
 * Outcome hands out callbacks as lambdas that capture this. Each one records what a request
 * delivered (a count, the body, the response, the error, progress chunks or JSON messages) into
 * Outcome's own fields, and sets offMainThread when it runs on another thread. Because every
 * lambda holds this, an Outcome must outlive every request that may still call one of them.
 */
#include "network_test_support.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qf::test {

SuccessHandler Outcome::success() {
    return [this](const std::string& data, const HTTPURLResponse& received) {
        if (!isMainThread()) offMainThread = true;
        ++successes;
        body = data;
        response = received;
    };
}

FailureHandler Outcome::failure() {
    return [this](const RequestError& received) {
        if (!isMainThread()) offMainThread = true;
        ++failures;
        error = received;
    };
}

DownloadProgressHandler Outcome::progress() {
    return [this](std::string_view chunk, std::int64_t, std::int64_t, const HTTPURLResponse&) {
        if (!isMainThread()) offMainThread = true;
        chunks.emplace_back(chunk);
    };
}

std::function<void(const JSON&, const HTTPURLResponse&)> Outcome::jsonSuccess() {
    return [this](const JSON& value, const HTTPURLResponse& received) {
        if (!isMainThread()) offMainThread = true;
        ++successes;
        json = value;
        response = received;
    };
}

std::function<void(const JSON&, const HTTPURLResponse&)> Outcome::jsonProgress() {
    return [this](const JSON& value, const HTTPURLResponse&) {
        if (!isMainThread()) offMainThread = true;
        messages.push_back(value);
    };
}

// Throws rather than returning a reference when no error was recorded or the error is not a
// ChirpError, so a test gets a clear failure.
const ChirpError& Outcome::chirpError() const {
    if (!error || qf::chirpError(*error) == nullptr) {
        throw std::runtime_error("the request did not fail with a ChirpError");
    }
    return *qf::chirpError(*error);
}

// Returns 0 both when nothing failed and when the failure was not a URLError.
int Outcome::urlErrorCode() const {
    if (!error) return 0;
    const URLError* transport = urlError(*error);
    return transport == nullptr ? 0 : transport->code;
}

}  // namespace qf::test
