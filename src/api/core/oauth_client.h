#pragma once

// OAuthClient: the transport that signs every request with OAuth 1.0a
// (RFC 5849), HMAC-SHA1, and sends it with HTTPRequest.
//
// Signing follows RFC 5849 section 3.4.1: every name and value is
// percent-encoded (brackets included), the pairs are sorted by encoded name,
// then by encoded value, and joined. The media uploader calls
// authorizationHeader for its own requests.
//
// authorizationHeader and oauthSignature read the client's fields only; they
// may run on any thread while nobody replaces the credential.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "api/core/chirp_client_protocol.h"
#include "api/core/credential.h"
#include "api/core/http_method.h"
#include "api/core/http_request.h"
#include "api/core/parameters.h"

namespace qf {

class OAuthClient : public ChirpClientProtocol {
public:
    struct OAuth {
        static constexpr std::string_view version = "1.0";
        static constexpr std::string_view signatureMethod = "HMAC-SHA1";
    };

    // Sources of the timestamp (seconds since 1970) and the nonce; tests
    // replace them to check exact headers. Defaults: the system clock and a
    // new random UUID text.
    using TimestampSource = std::function<std::int64_t()>;
    using NonceSource = std::function<std::string()>;

    OAuthClient(std::string consumerKey, std::string consumerSecret);
    OAuthClient(std::string consumerKey, std::string consumerSecret, std::string accessToken,
                std::string accessTokenSecret);

    const std::string& consumerKey() const { return consumerKey_; }
    TextEncoding dataEncoding = TextEncoding::utf8;

    std::shared_ptr<Credential> credential() const override { return credential_; }
    void setCredential(std::shared_ptr<Credential> credential) override {
        credential_ = std::move(credential);
    }

    void setTimestampSource(TimestampSource source);
    void setNonceSource(NonceSource source);

    // GET: parameters in the query, one "Authorization" header.
    // The upload-progress callback is not used by this transport.
    std::shared_ptr<HTTPRequest> get(const std::string& path, TwitterURL baseURL,
                                     const Parameters& parameters, UploadProgressHandler uploadProgress,
                                     DownloadProgressHandler downloadProgress, SuccessHandler success,
                                     FailureHandler failure) override;

    // POST: a form body, or a multipart body when the parameters carry data
    // (Chirp::DataParameters); then only the OAuth parameters are signed.
    std::shared_ptr<HTTPRequest> post(const std::string& path, TwitterURL baseURL,
                                      const Parameters& parameters, UploadProgressHandler uploadProgress,
                                      DownloadProgressHandler downloadProgress, SuccessHandler success,
                                      FailureHandler failure) override;

    // The complete Authorization value, "OAuth ...". url is absolute, without
    // its query. "oauth_" request parameters go into the header (and are
    // signed); with isMediaUpload only the header parameters are signed.
    std::string authorizationHeader(HTTPMethodType method, const std::string& url,
                                    const Parameters& parameters, bool isMediaUpload) const;

    // The Base64 HMAC-SHA1 signature (not percent-encoded).
    std::string oauthSignature(HTTPMethodType method, const std::string& url, const Parameters& parameters,
                               const std::optional<Credential::OAuthAccessToken>& accessToken) const;

private:
    std::string consumerKey_;
    std::string consumerSecret_;
    std::shared_ptr<Credential> credential_;
    TimestampSource timestamp_;
    NonceSource nonce_;
};

// The OAuth signature base string: METHOD&encoded-url&encoded-parameter-string,
// with the parameters percent-encoded and sorted by name, then value.
std::string oauthSignatureBaseString(HTTPMethodType method, const std::string& url,
                                     const Parameters& parameters);

}  // namespace qf
