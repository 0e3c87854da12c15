/*
 * Describes a failure as text: a ChirpError by its own description, otherwise the URLError as
 * "[URLError code] - description".
 */
#include "api/core/request_error.h"

namespace qf {

std::string describe(const RequestError& error) {
    if (const ChirpError* chirp = chirpError(error)) return chirp->description();
    const auto& transport = std::get<URLError>(error);
    return "[URLError " + std::to_string(transport.code) + "] - " + transport.description;
}

}  // namespace qf
