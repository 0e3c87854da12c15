#pragma once

// The one error type of the API layer: a message plus a kind callers can
// switch on. Every failure the client library reports to a failure callback,
// and the one error JSON::parse returns, is a ChirpError.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/platform_error.h"

namespace qf {

struct ChirpError {
    // The response's header fields as the HTTP layer hands them over.
    using Headers = std::map<std::string, std::string>;

    class ErrorKind {
    public:
        enum class Case {
            responseError,
            urlResponseError,
            invalidAppOnlyBearerToken,
            invalidJSONResponse,
            badOAuthResponse,
            jsonParseError,
        };

        struct ResponseError {
            std::int64_t code = 0;
            friend bool operator==(const ResponseError&, const ResponseError&) = default;
        };
        struct UrlResponseError {
            std::int64_t status = 0;
            Headers headers;
            std::int64_t errorCode = 0;
            friend bool operator==(const UrlResponseError&, const UrlResponseError&) = default;
        };

        static ErrorKind responseError(std::int64_t code);
        static ErrorKind urlResponseError(std::int64_t status, Headers headers, std::int64_t errorCode);
        static ErrorKind invalidAppOnlyBearerToken();
        static ErrorKind invalidJSONResponse();
        static ErrorKind badOAuthResponse();
        static ErrorKind jsonParseError();

        Case kind() const { return case_; }
        // The payload of its own case; null for every other case.
        const ResponseError* responseErrorPayload() const { return std::get_if<ResponseError>(&payload_); }
        const UrlResponseError* urlResponseErrorPayload() const {
            return std::get_if<UrlResponseError>(&payload_);
        }

        // "responseError(code: -1)", "urlResponseError(status: 404, headers: [:],
        // errorCode: 34)", "badOAuthResponse", ...
        std::string description() const;

        friend bool operator==(const ErrorKind&, const ErrorKind&) = default;

    private:
        ErrorKind(Case c, std::variant<std::monostate, ResponseError, UrlResponseError> payload)
            : case_(c), payload_(std::move(payload)) {}

        Case case_;
        std::variant<std::monostate, ResponseError, UrlResponseError> payload_;
    };

    // As a platform error: this domain and code 1 for every value.
    static constexpr std::string_view errorDomain = "Quillframe.ChirpError";
    static constexpr int errorCode = 1;

    std::string message;
    ErrorKind kind;

    ChirpError(std::string message, ErrorKind kind) : message(std::move(message)), kind(std::move(kind)) {}

    // "[" + the kind's description + "] - " + message.
    std::string description() const;

    friend bool operator==(const ChirpError&, const ChirpError&) = default;
};

// As a platform error: domain "Quillframe.ChirpError", code 1, no user
// information; the message is not carried over, so the description is the
// platform's generic one.
PlatformError toPlatformError(const ChirpError& error);

}  // namespace qf
