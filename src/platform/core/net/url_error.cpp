/*
 * Turns a URLError code into its fixed English description, and a URLError into the general
 * PlatformError form.
 */
#include "platform/core/net/url_error.h"

namespace qf {

std::string URLError::descriptionFor(int code) {
    switch (code) {
    case cancelled: return "cancelled";
    case badURL: return "The URL is not valid.";
    case timedOut: return "The request timed out.";
    case cannotFindHost: return "A server with the specified host name could not be found.";
    case cannotConnectToHost: return "Could not connect to the server.";
    case networkConnectionLost: return "The network connection was lost.";
    case secureConnectionRequired:
        return "The server redirected the request to an address that is not secure, and it was not sent "
               "there.";
    case secureConnectionFailed:
        return "A TLS error has occurred and a secure connection to the server cannot be made.";
    case serverCertificateUntrusted: return "The certificate for this server is invalid or not trusted.";
    // Any code outside the list, unknown (-1) included, gets this text.
    default: return "An unknown network error occurred.";
    }
}

// make(URLError::timedOut, url) yields code -1001, description "The request timed out.", that URL,
// and a detail that stays empty unless given.
URLError URLError::make(int code, std::string failingURL, std::string detail) {
    return URLError{code, descriptionFor(code), std::move(failingURL), std::move(detail)};
}

PlatformError toPlatformError(const URLError& error) {
    // The failing URL is the only user-info entry; detail is left out.
    return PlatformError(std::string(URLError::domain), error.code, error.description,
                         {{std::string(URLError::failingURLKey), error.failingURL}});
}

}  // namespace qf
