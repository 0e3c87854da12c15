#include "api/core/chirp_error.h"

namespace qf {

using Kind = ChirpError::ErrorKind;

Kind Kind::responseError(std::int64_t code) { return {Case::responseError, ResponseError{code}}; }

Kind Kind::urlResponseError(std::int64_t status, Headers headers, std::int64_t errorCode) {
    return {Case::urlResponseError, UrlResponseError{status, std::move(headers), errorCode}};
}

Kind Kind::invalidAppOnlyBearerToken() { return {Case::invalidAppOnlyBearerToken, {}}; }
Kind Kind::invalidJSONResponse() { return {Case::invalidJSONResponse, {}}; }
Kind Kind::badOAuthResponse() { return {Case::badOAuthResponse, {}}; }
Kind Kind::jsonParseError() { return {Case::jsonParseError, {}}; }

std::string Kind::description() const {
    switch (case_) {
    case Case::responseError:
        return "responseError(code: " + std::to_string(std::get<ResponseError>(payload_).code) + ")";
    case Case::urlResponseError: {
        const auto& payload = std::get<UrlResponseError>(payload_);
        std::string headers;
        if (payload.headers.empty()) {
            headers = "[:]";
        } else {
            headers = "[";
            bool first = true;
            for (const auto& [name, value] : payload.headers) {
                if (!first) {
                    headers += ", ";
                }
                first = false;
                headers += name;
                headers += ": ";
                headers += value;
            }
            headers += "]";
        }
        return "urlResponseError(status: " + std::to_string(payload.status) + ", headers: " + headers +
               ", errorCode: " + std::to_string(payload.errorCode) + ")";
    }
    case Case::invalidAppOnlyBearerToken:
        return "invalidAppOnlyBearerToken";
    case Case::invalidJSONResponse:
        return "invalidJSONResponse";
    case Case::badOAuthResponse:
        return "badOAuthResponse";
    case Case::jsonParseError:
        return "jsonParseError";
    }
    return {};
}

std::string ChirpError::description() const { return "[" + kind.description() + "] - " + message; }

}  // namespace qf
