/*
 * Builds the uploader's error values through one factory per kind and renders them as text. Only
 * unableToReadFileAttributes and serverError carry a message; every other factory leaves it empty.
 * description joins the kind's name from toString with that message, while domain and the kind's
 * position (code) identify the error.
 */
#include "accounts/twitter_uploader_error.h"

namespace qf {

TwitterUploaderError TwitterUploaderError::unableToReadFileAttributes(std::string errorMessage) {
    return {Kind::unableToReadFileAttributes, std::move(errorMessage)};
}
TwitterUploaderError TwitterUploaderError::serverError(std::string errorMessage) {
    return {Kind::serverError, std::move(errorMessage)};
}
TwitterUploaderError TwitterUploaderError::cancelled() { return {Kind::cancelled, {}}; }
TwitterUploaderError TwitterUploaderError::unableToReadFile() { return {Kind::unableToReadFile, {}}; }
TwitterUploaderError TwitterUploaderError::unableToWriteTempFile() {
    return {Kind::unableToWriteTempFile, {}};
}
TwitterUploaderError TwitterUploaderError::unexpectedResponseFromServer() {
    return {Kind::unexpectedResponseFromServer, {}};
}

const char* TwitterUploaderError::domain() { return "Quillframe.TwitterUploaderError"; }

// For example, serverError("Bad request") gives "serverError: Bad request", and cancelled() gives
// just "cancelled" because its message is empty.
std::string TwitterUploaderError::description() const {
    std::string text = toString(kind_);
    if (!errorMessage_.empty()) {
        text += ": ";
        text += errorMessage_;
    }
    return text;
}

const char* toString(TwitterUploaderError::Kind kind) {
    switch (kind) {
    case TwitterUploaderError::Kind::unableToReadFileAttributes: return "unableToReadFileAttributes";
    case TwitterUploaderError::Kind::serverError: return "serverError";
    case TwitterUploaderError::Kind::cancelled: return "cancelled";
    case TwitterUploaderError::Kind::unableToReadFile: return "unableToReadFile";
    case TwitterUploaderError::Kind::unableToWriteTempFile: return "unableToWriteTempFile";
    case TwitterUploaderError::Kind::unexpectedResponseFromServer: return "unexpectedResponseFromServer";
    }
    // Reached only for a value outside the enumerators, such as an integer cast to Kind.
    return "unknown";
}

}  // namespace qf
