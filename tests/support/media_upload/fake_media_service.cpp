/*
 * Adapts the loopback FakeService to MediaUploadBackend. Each request on the three mounted routes
 * is copied into a FakeHttpRequest and handed to the backend, and the FakeHttpResponse it returns
 * is written into the httplib response, or the connection is cut. FakeService keeps checking
 * signatures and recording requests, and allAuthorized reads that record afterwards.
 */
#include "support/media_upload/fake_media_service.h"

#include <algorithm>

namespace qf::test {

namespace {

FakeHttpRequest translate(const RecordedRequest& recorded) {
    FakeHttpRequest request;
    request.method = recorded.method;
    request.path = recorded.path;
    for (const auto& [name, value] : recorded.queryParameters) {
        request.query[name] = value;
    }
    for (const auto& [name, value] : recorded.headers) {
        // Names go in lower case because the backend looks headers up by their lower-case name,
        // such as "content-type".
        request.headers.emplace(lowercase(name), value);
    }
    request.body = recorded.body;
    if (!recorded.parts.empty()) {
        std::vector<MultipartPart> parts;
        const auto present = [](const std::string& text) {
            // An empty filename or content type becomes absent, which is what parseMultipart
            // yields when the parameter is missing from a part.
            return text.empty() ? std::nullopt : std::optional<std::string>(text);
        };
        for (const auto& part : recorded.parts) {
            parts.push_back(
                MultipartPart{part.name, present(part.filename), present(part.content_type), part.content});
        }
        request.parts = std::move(parts);
    }
    return request;
}

void answer(const FakeHttpResponse& fake, httplib::Response& response) {
    response.status = fake.status;
    if (fake.dropConnection) {
        // The headers go out, then the connection closes before the body.
        response.set_content_provider(64, "application/json",
                                      [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
        return;
    }
    // With an empty body nothing is set, so only the status goes out, as for APPEND's 204.
    if (!fake.body.empty()) {
        response.set_content(fake.body, fake.contentType);
    }
}

}  // namespace

FakeMediaService::FakeMediaService(MediaUploadScript script, LoopbackServer::Scheme scheme)
    : backend_(std::move(script)), service_(std::make_unique<FakeService>(scheme)) {
    // One handler serves every route, because the backend picks the command from the path suffix
    // and the parameters.
    auto handler = [this](const RecordedRequest& request, httplib::Response& response) {
        answer(backend_.handle(translate(request)), response);
    };
    service_->route("POST", "/1.1/media/upload.json", handler);
    service_->route("GET", "/1.1/media/upload.json", handler);
    service_->route("POST", "/1.1/statuses/update.json", handler);
    // The URL scope is created last, once every route is mounted.
    serviceURL_ = std::make_unique<ScopedServiceURL>(service_->root());
}

FakeMediaService::~FakeMediaService() {
    backend_.stop();  // releases a held request so that the server can stop
    // The URL scope goes before the server it points at.
    serviceURL_.reset();
    service_.reset();
}

bool FakeMediaService::allAuthorized() const {
    const auto requests = service_->requests();
    // With no requests at all this is true.
    return std::all_of(requests.begin(), requests.end(),
                       [](const RecordedRequest& request) { return request.authorized; });
}

}  // namespace qf::test
