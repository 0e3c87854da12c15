/*
 * Builds the ErrorKind values and their text forms. Each factory pairs a Case with its payload in
 * a variant, description switches on the case and reads the matching payload with std::get, and
 * ChirpError::description wraps the kind's text around the message. toPlatformError turns any
 * ChirpError into one fixed platform error.
 */
#include "api/core/chirp_error.h"

namespace qf {

using Kind = ChirpError::ErrorKind;

// Cases without data carry std::monostate, so both payload accessors return null for them.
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
    case Case::responseError: {
        std::string text = "responseError(code: ";
        text += std::to_string(std::get<ResponseError>(payload_).code);
        text += ")";
        return text;
    }
    case Case::urlResponseError: {
        const auto& payload = std::get<UrlResponseError>(payload_);
        std::string headers;
        // An empty map prints as "[:]"; otherwise entries follow the map's ascending name order,
        // so headers {A: 1, B: 2} give "[A: 1, B: 2]".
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
        std::string text = "urlResponseError(status: ";
        text += std::to_string(payload.status);
        text += ", headers: ";
        text += headers;
        text += ", errorCode: ";
        text += std::to_string(payload.errorCode);
        text += ")";
        return text;
    }
    case Case::invalidAppOnlyBearerToken: return "invalidAppOnlyBearerToken";
    case Case::invalidJSONResponse: return "invalidJSONResponse";
    case Case::badOAuthResponse: return "badOAuthResponse";
    case Case::jsonParseError: return "jsonParseError";
    }
    // Reached only for a value outside the enumerators, which yields empty text.
    return {};
}

std::string ChirpError::description() const {
    std::string text = "[";
    text += kind.description();
    text += "] - ";
    text += message;
    return text;
}

// The argument is ignored: every error maps to the same domain, code 1 and fixed description, with
// userInfo emptied.
PlatformError toPlatformError(const ChirpError&) {
    std::string description = "The operation couldn\u2019t be completed. (";
    description += ChirpError::errorDomain;
    description += " error ";
    description += std::to_string(ChirpError::errorCode);
    description += ".)";
    PlatformError converted(std::string(ChirpError::errorDomain), ChirpError::errorCode,
                            std::move(description));
    converted.userInfo.clear();
    return converted;
}

}  // namespace qf
