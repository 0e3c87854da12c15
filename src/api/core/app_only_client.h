#pragma once

// AppOnlyClient: application-only authentication. Without a bearer token a
// POST carries HTTP Basic credentials of the consumer key and secret and a
// percent-encoded form body, and a GET carries no Authorization; with a
// bearer token (credential's access token key) both carry "Bearer <token>".

#include <memory>
#include <optional>
#include <string>

#include "api/core/chirp_client_protocol.h"

namespace qf {

class AppOnlyClient : public ChirpClientProtocol {
public:
    AppOnlyClient(std::string consumerKey, std::string consumerSecret);

    TextEncoding dataEncoding = TextEncoding::utf8;

    std::shared_ptr<Credential> credential() const override { return credential_; }
    void setCredential(std::shared_ptr<Credential> credential) override {
        credential_ = std::move(credential);
    }

    // Base64 of percent-encoded key, ":", percent-encoded secret.
    static std::string basicCredentials(const std::string& consumerKey, const std::string& consumerSecret);

    std::shared_ptr<HTTPRequest> get(const std::string& path, TwitterURL baseURL,
                                     const Parameters& parameters, UploadProgressHandler uploadProgress,
                                     DownloadProgressHandler downloadProgress, SuccessHandler success,
                                     FailureHandler failure) override;
    // Form bodies are always percent-encoded with the form content type, with
    // Basic and with Bearer authorisation alike.
    std::shared_ptr<HTTPRequest> post(const std::string& path, TwitterURL baseURL,
                                      const Parameters& parameters, UploadProgressHandler uploadProgress,
                                      DownloadProgressHandler downloadProgress, SuccessHandler success,
                                      FailureHandler failure) override;

    // A POST under Basic authorisation whatever the credential holds (taking
    // a bearer token back): a percent-encoded form body.
    std::shared_ptr<HTTPRequest> postWithBasicAuthorization(const std::string& path, TwitterURL baseURL,
                                                            const Parameters& parameters,
                                                            SuccessHandler success, FailureHandler failure);

private:
    std::shared_ptr<HTTPRequest> send(HTTPMethodType method, const std::string& path, TwitterURL baseURL,
                                      const Parameters& parameters, std::optional<std::string> authorization,
                                      DownloadProgressHandler downloadProgress, SuccessHandler success,
                                      FailureHandler failure) const;
    std::string basic() const;  // "Basic " and the consumer's credentials
    std::optional<std::string> bearer() const;

    std::string consumerKey_;
    std::string consumerSecret_;
    std::shared_ptr<Credential> credential_;
};

}  // namespace qf
