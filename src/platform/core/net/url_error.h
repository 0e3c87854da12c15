#pragma once

// The failure of a URL-session transfer: a code from the fixed list below and a
// readable description. HTTP statuses of 400 and above are answers, not
// transfer failures: they never produce a URLError.

#include <string>
#include <string_view>

#include "platform/core/platform_error.h"

namespace qf {

struct URLError {
    enum Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        // A request begun over https was redirected to an address that is not
        // https; the redirect is not followed.
        secureConnectionRequired = -1022,
        secureConnectionFailed = -1200,
        serverCertificateUntrusted = -1202,
    };

    // The error domain of every URLError.
    static constexpr std::string_view domain = "URLErrorDomain";
    // The user-info key of the failing URL in the platform error.
    static constexpr std::string_view failingURLKey = "NSErrorFailingURLStringKey";

    int code = unknown;
    // The readable text for the code (localizedDescription of the platform error).
    std::string description;
    // The URL of the request that failed, as given.
    std::string failingURL;
    // What the transfer library said, for logs; may be empty.
    std::string detail;

    // An error with the standard description of code.
    static URLError make(int code, std::string failingURL = {}, std::string detail = {});
    // The standard description of a code ("cancelled", "The request timed out." ...).
    static std::string descriptionFor(int code);

    const std::string& localizedDescription() const { return description; }
    bool isCancelled() const { return code == cancelled; }

    friend bool operator==(const URLError&, const URLError&) = default;
};

// The general form: domain URLError::domain, the code, the description, and
// the failing URL under URLError::failingURLKey.
PlatformError toPlatformError(const URLError& error);

}  // namespace qf
