#pragma once

// A transport that sends nothing: it records every get and post call with
// its path, base, parameters and callbacks, so that a test can see exactly
// what a wrapper asked for and then play the transport's part by calling
// the recorded callbacks.

#include <memory>
#include <string>
#include <vector>

#include "api/core/chirp_client_protocol.h"

namespace qf::test {

struct RecordedCall {
    std::string operation;  // "get" or "post"
    std::string path;
    TwitterURL base = TwitterURL::api;
    Parameters parameters;
    UploadProgressHandler uploadProgress;
    DownloadProgressHandler downloadProgress;
    SuccessHandler success;
    FailureHandler failure;
    std::shared_ptr<HTTPRequest> request;  // made, never started
};

class RecordingTransport final : public ChirpClientProtocol {
public:
    std::shared_ptr<Credential> credential() const override { return credential_; }
    void setCredential(std::shared_ptr<Credential> credential) override {
        credential_ = std::move(credential);
    }

    std::shared_ptr<HTTPRequest> get(const std::string& path, TwitterURL baseURL,
                                     const Parameters& parameters, UploadProgressHandler uploadProgress,
                                     DownloadProgressHandler downloadProgress, SuccessHandler success,
                                     FailureHandler failure) override;
    std::shared_ptr<HTTPRequest> post(const std::string& path, TwitterURL baseURL,
                                      const Parameters& parameters, UploadProgressHandler uploadProgress,
                                      DownloadProgressHandler downloadProgress, SuccessHandler success,
                                      FailureHandler failure) override;

    const std::vector<RecordedCall>& calls() const { return calls_; }
    RecordedCall& last() { return calls_.back(); }
    void clear() { calls_.clear(); }

private:
    std::shared_ptr<HTTPRequest> record(std::string operation, const std::string& path, TwitterURL baseURL,
                                        const Parameters& parameters, UploadProgressHandler uploadProgress,
                                        DownloadProgressHandler downloadProgress, SuccessHandler success,
                                        FailureHandler failure);

    std::shared_ptr<Credential> credential_;
    std::vector<RecordedCall> calls_;
};

}  // namespace qf::test
