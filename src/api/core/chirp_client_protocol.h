#pragma once

// The transport interface behind Chirp: a credential, and get and post
// operations that build, authenticate and start an HTTPRequest. The three
// transports are OAuthClient, AppOnlyClient and AccountsClient.
//
// get and post run on the caller's thread; the request then works on the
// main queue and calls the callbacks there. Empty callbacks are absent.

#include <memory>
#include <string>

#include "api/core/credential.h"
#include "api/core/http_request.h"
#include "api/core/twitter_url.h"

namespace qf {

class ChirpClientProtocol {
public:
    virtual ~ChirpClientProtocol() = default;

    // The token or system account the transport signs with; none means that
    // only the application's own credentials are used.
    virtual std::shared_ptr<Credential> credential() const = 0;
    virtual void setCredential(std::shared_ptr<Credential> credential) = 0;

    virtual std::shared_ptr<HTTPRequest> get(const std::string& path, TwitterURL baseURL,
                                             const Parameters& parameters,
                                             UploadProgressHandler uploadProgress,
                                             DownloadProgressHandler downloadProgress, SuccessHandler success,
                                             FailureHandler failure) = 0;

    virtual std::shared_ptr<HTTPRequest> post(const std::string& path, TwitterURL baseURL,
                                              const Parameters& parameters,
                                              UploadProgressHandler uploadProgress,
                                              DownloadProgressHandler downloadProgress,
                                              SuccessHandler success, FailureHandler failure) = 0;

protected:
    ChirpClientProtocol() = default;
};

}  // namespace qf
