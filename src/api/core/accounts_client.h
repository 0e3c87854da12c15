#pragma once

// AccountsClient: the transport for a system account (held by its credential). It describes each
// request to the social-request provider, which signs it for the account, and
// sends the prepared URLRequest unchanged with HTTPRequest.
//
// A request without an account (or one the provider cannot prepare) fails
// asynchronously on the main queue with URLError code -1013
// (userAuthenticationRequired) or -1000 (bad URL); get and post always
// return a request.

#include <memory>

#include "api/core/chirp_client_protocol.h"
#include "api/core/social_request.h"

namespace qf {

class AccountsClient : public ChirpClientProtocol {
public:
    static constexpr int userAuthenticationRequired = -1013;

    // provider none: an OAuthSocialRequestProvider.
    AccountsClient(std::shared_ptr<SystemAccount> account,
                   std::shared_ptr<SocialRequestProvider> provider = nullptr);

    std::shared_ptr<Credential> credential() const override { return credential_; }
    void setCredential(std::shared_ptr<Credential> credential) override {
        credential_ = std::move(credential);
    }
    // The system account of the credential, or nullptr.
    std::shared_ptr<SystemAccount> account() const { return credential_ ? credential_->account : nullptr; }

    std::shared_ptr<HTTPRequest> get(const std::string& path, TwitterURL baseURL,
                                     const Parameters& parameters, UploadProgressHandler uploadProgress,
                                     DownloadProgressHandler downloadProgress, SuccessHandler success,
                                     FailureHandler failure) override;
    std::shared_ptr<HTTPRequest> post(const std::string& path, TwitterURL baseURL,
                                      const Parameters& parameters, UploadProgressHandler uploadProgress,
                                      DownloadProgressHandler downloadProgress, SuccessHandler success,
                                      FailureHandler failure) override;

private:
    std::shared_ptr<HTTPRequest> send(SocialRequestMethod method, const std::string& path, TwitterURL baseURL,
                                      const Parameters& parameters, DownloadProgressHandler downloadProgress,
                                      SuccessHandler success, FailureHandler failure);

    std::shared_ptr<Credential> credential_;
    std::shared_ptr<SocialRequestProvider> provider_;
};

}  // namespace qf
