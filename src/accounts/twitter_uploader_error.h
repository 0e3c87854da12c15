#pragma once

// The failures of a media upload that are the uploader's own. Transport
// failures (a dropped connection, a cancelled transfer) reach the caller as the
// session's error instead; see twitter_upload_result.h.

#include <string>

namespace qf {

class TwitterUploaderError {
public:
    // In this order; code() is the position, counting from 0.
    enum class Kind {
        unableToReadFileAttributes,
        serverError,
        cancelled,
        unableToReadFile,
        unableToWriteTempFile,
        unexpectedResponseFromServer,
    };

    static TwitterUploaderError unableToReadFileAttributes(std::string errorMessage);
    static TwitterUploaderError serverError(std::string errorMessage);
    static TwitterUploaderError cancelled();
    static TwitterUploaderError unableToReadFile();
    static TwitterUploaderError unableToWriteTempFile();
    static TwitterUploaderError unexpectedResponseFromServer();

    Kind kind() const { return kind_; }
    // The payload of unableToReadFileAttributes and serverError; empty otherwise.
    const std::string& errorMessage() const { return errorMessage_; }

    static const char* domain();
    int code() const { return static_cast<int>(kind_); }
    // The case's name, then ": " and the message when there is one.
    std::string description() const;

    friend bool operator==(const TwitterUploaderError&, const TwitterUploaderError&) = default;

private:
    TwitterUploaderError(Kind kind, std::string errorMessage)
        : kind_(kind), errorMessage_(std::move(errorMessage)) {}

    Kind kind_;
    std::string errorMessage_;
};

const char* toString(TwitterUploaderError::Kind kind);

}  // namespace qf
