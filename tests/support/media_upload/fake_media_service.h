#pragma once

// The loopback fake service with the chunked media upload and the status
// update mounted: every request's OAuth signature is checked by FakeService,
// then MediaUploadBackend answers it. Points QUILLFRAME_SERVICE_URL at itself
// for its lifetime.

#include <memory>
#include <string>

#include "support/fake_service/fake_service.h"
#include "support/media_upload/media_upload_backend.h"

namespace qf::test {

class FakeMediaService {
public:
    explicit FakeMediaService(MediaUploadScript script = {},
                              LoopbackServer::Scheme scheme = LoopbackServer::Scheme::http);
    ~FakeMediaService();
    FakeMediaService(const FakeMediaService&) = delete;
    FakeMediaService& operator=(const FakeMediaService&) = delete;

    FakeService& service() { return *service_; }
    MediaUploadBackend& backend() { return backend_; }
    std::string root() const { return service_->root(); }

    // Whether every request that arrived carried a valid signature.
    bool allAuthorized() const;

private:
    MediaUploadBackend backend_;
    std::unique_ptr<FakeService> service_;
    std::unique_ptr<ScopedServiceURL> serviceURL_;
};

}  // namespace qf::test
