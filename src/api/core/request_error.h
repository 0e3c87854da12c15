#pragma once

// What a request's failure callback receives: an error of the API layer
// (ChirpError: HTTP status 400 and above, unparsable bodies, bad OAuth
// answers) or an error of the URL session (URLError: no connection,
// time-out, TLS failure, cancellation -999, bad URL -1000, ...).

#include <string>
#include <variant>

#include "api/core/chirp_error.h"
#include "platform/core/net/url_error.h"

namespace qf {

using RequestError = std::variant<ChirpError, URLError>;

// The ChirpError inside, or nullptr.
inline const ChirpError* chirpError(const RequestError& error) { return std::get_if<ChirpError>(&error); }
// The URLError inside, or nullptr.
inline const URLError* urlError(const RequestError& error) { return std::get_if<URLError>(&error); }

// A readable description of either kind.
std::string describe(const RequestError& error);

}  // namespace qf
