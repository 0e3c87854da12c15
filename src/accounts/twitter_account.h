#pragma once

// One stored account. Accounts have identity: two are equal only when they
// are the same object, whatever their fields hold. Hold them by
// std::shared_ptr and compare the pointers.

#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "api/core/request_error.h"

namespace qf {

class TwitterAccount {
public:
    TwitterAccount(std::string key, std::string secret, std::string screenName)
        : key(std::move(key)), secret(std::move(secret)), screenName(std::move(screenName)) {}
    TwitterAccount(const TwitterAccount&) = delete;
    TwitterAccount& operator=(const TwitterAccount&) = delete;

    std::string key;         // the OAuth access token
    std::string secret;      // the OAuth access-token secret
    std::string screenName;  // how the rest of the system finds the account
};

using TwitterAccountPtr = std::shared_ptr<TwitterAccount>;

// The outcome of a logon check.
class TwitterLogonResult {
public:
    // In this order.
    enum class Case { unableToConnect, success, unauthorized };

    // Any failure other than a refused account: a ChirpError of the service
    // or the HTTP layer, or a transport error (no network).
    static TwitterLogonResult unableToConnect(RequestError error) {
        return TwitterLogonResult(Case::unableToConnect, std::move(error));
    }
    static TwitterLogonResult success() { return TwitterLogonResult(Case::success, {}); }
    static TwitterLogonResult unauthorized() { return TwitterLogonResult(Case::unauthorized, {}); }

    Case kind() const { return case_; }
    // The error of unableToConnect; null otherwise.
    const RequestError* error() const { return error_ ? &*error_ : nullptr; }

private:
    TwitterLogonResult(Case c, std::optional<RequestError> error) : case_(c), error_(std::move(error)) {}

    Case case_;
    std::optional<RequestError> error_;
};

}  // namespace qf
