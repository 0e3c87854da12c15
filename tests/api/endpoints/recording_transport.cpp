/*
 * Implements the recording transport. get and post both hand every argument to record, which
 * stores it as one RecordedCall and returns the request built for it. That request is made but
 * never started, so nothing is sent. A test then reads calls or last and drives the stored success
 * or failure callback itself, standing in for the network.
 */
#include "api/endpoints/recording_transport.h"

namespace qf::test {

std::shared_ptr<HTTPRequest> RecordingTransport::get(const std::string& path, TwitterURL baseURL,
                                                     const Parameters& parameters,
                                                     UploadProgressHandler uploadProgress,
                                                     DownloadProgressHandler downloadProgress,
                                                     SuccessHandler success, FailureHandler failure) {
    // The operation string is what record later maps back to an HTTP method, so it must stay
    // exactly "get" or "post".
    return record("get", path, baseURL, parameters, std::move(uploadProgress), std::move(downloadProgress),
                  std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequest> RecordingTransport::post(const std::string& path, TwitterURL baseURL,
                                                      const Parameters& parameters,
                                                      UploadProgressHandler uploadProgress,
                                                      DownloadProgressHandler downloadProgress,
                                                      SuccessHandler success, FailureHandler failure) {
    return record("post", path, baseURL, parameters, std::move(uploadProgress), std::move(downloadProgress),
                  std::move(success), std::move(failure));
}

// The operation is taken by value so that it can be moved into the call. The callbacks are moved
// for the same reason, since they are stored rather than invoked here.
std::shared_ptr<HTTPRequest> RecordingTransport::record(std::string operation, const std::string& path,
                                                        TwitterURL baseURL, const Parameters& parameters,
                                                        UploadProgressHandler uploadProgress,
                                                        DownloadProgressHandler downloadProgress,
                                                        SuccessHandler success, FailureHandler failure) {
    RecordedCall call;
    call.operation = std::move(operation);
    call.path = path;
    call.base = baseURL;
    call.parameters = parameters;
    call.uploadProgress = std::move(uploadProgress);
    call.downloadProgress = std::move(downloadProgress);
    call.success = std::move(success);
    call.failure = std::move(failure);
    // The URL is the resolved base followed by the path, for example the upload base followed by
    // media/upload.json. Any operation other than "get" becomes POST.
    call.request =
        HTTPRequest::make(qf::baseURL(baseURL) + path,
                          call.operation == "get" ? HTTPMethodType::GET : HTTPMethodType::POST, parameters);
    // The shared pointer is copied before the call is moved into the vector. The caller and the
    // stored record therefore hold the same request object.
    auto request = call.request;
    calls_.push_back(std::move(call));
    return request;
}

}  // namespace qf::test
