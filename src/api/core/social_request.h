#pragma once

// The social-services request layer under AccountsClient: a request for the
// service described by method, URL and text parameters, signed for a chosen
// system account, optionally multipart, handed back as a complete URLRequest.
//
// This platform has no system account store. A SystemAccount is an account
// the application holds itself (consumer and token key pairs);
// OAuthSocialRequestProvider signs for it with the OAuth 1.0a code of
// OAuthClient. Tests use their own recording provider.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "api/core/parameters.h"
#include "platform/core/net/url_request.h"

namespace qf {

// A locally held account of the service.
struct SystemAccount {
    std::string username;
    std::string consumerKey;
    std::string consumerSecret;
    std::string token;
    std::string tokenSecret;
};

enum class SocialRequestMethod { GET = 0, POST = 1 };

// The service type of the one service this layer knows.
inline constexpr std::string_view socialServiceTypeTwitter = "com.apple.social.twitter";

class SocialRequest {
public:
    virtual ~SocialRequest() = default;
    virtual void setAccount(std::shared_ptr<SystemAccount> account) = 0;
    virtual void addMultipartData(Bytes data, std::string name, std::string type, std::string filename) = 0;
    // The complete request (URL, method, header fields with the authorisation,
    // body); none when it cannot be prepared (no account, unusable URL).
    virtual std::optional<URLRequest> preparedURLRequest() = 0;
};

class SocialRequestProvider {
public:
    virtual ~SocialRequestProvider() = default;
    // None for an unknown service type.
    virtual std::unique_ptr<SocialRequest> requestForServiceType(
        std::string_view serviceType, SocialRequestMethod method, const std::string& url,
        const std::map<std::string, std::string>& parameters) = 0;
};

// Signs with OAuth 1.0a from the SystemAccount's keys: GET parameters in the
// query, POST parameters as a form body, or with multipart data a multipart
// body whose signature covers the OAuth parameters alone.
class OAuthSocialRequestProvider : public SocialRequestProvider {
public:
    std::unique_ptr<SocialRequest> requestForServiceType(
        std::string_view serviceType, SocialRequestMethod method, const std::string& url,
        const std::map<std::string, std::string>& parameters) override;
};

}  // namespace qf
