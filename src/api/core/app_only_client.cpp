/*
 * Sends requests authorised as the application rather than a user. A Bearer header is built from
 * the credential's access token when both exist; otherwise POST falls back to Basic credentials
 * from the consumer key and secret. get, post and postWithBasicAuthorization all go through send,
 * which builds the HTTPRequest, sets Authorization when one is given, and starts it with encoded
 * parameters. postWithBasicAuthorization always uses Basic, and a GET without a token carries no
 * Authorization header.
 */
#include "api/core/app_only_client.h"

#include "api/core/base64.h"
#include "api/core/url.h"

namespace qf {

AppOnlyClient::AppOnlyClient(std::string consumerKey, std::string consumerSecret)
    : consumerKey_(std::move(consumerKey)), consumerSecret_(std::move(consumerSecret)) {}

std::string AppOnlyClient::basicCredentials(const std::string& consumerKey,
                                            const std::string& consumerSecret) {
    // Each part is percent-encoded before joining. For example, key "k" and secret "s" become the
    // base64 of "k:s".
    return base64Encoded(percentEncoded(consumerKey) + ":" + percentEncoded(consumerSecret));
}

std::string AppOnlyClient::basic() const {
    return "Basic " + basicCredentials(consumerKey_, consumerSecret_);
}

std::optional<std::string> AppOnlyClient::bearer() const {
    // Needs both a credential and its access token; otherwise nullopt, which get passes on as no
    // header at all.
    if (credential_ && credential_->accessToken) return "Bearer " + credential_->accessToken->key;
    return std::nullopt;
}

std::shared_ptr<HTTPRequest> AppOnlyClient::send(HTTPMethodType method, const std::string& path,
                                                 TwitterURL baseURL, const Parameters& parameters,
                                                 std::optional<std::string> authorization,
                                                 DownloadProgressHandler downloadProgress,
                                                 SuccessHandler success, FailureHandler failure) const {
    auto url = resolveURL(baseURL, path);
    // An unresolved URL does not fail here; the request is built with an empty URL string.
    auto request = HTTPRequest::make(url.value_or(std::string{}), method, parameters);
    if (authorization) request->headers["Authorization"] = std::move(*authorization);
    // Form bodies are percent-encoded with the form content type, whichever
    // authorisation they carry.
    request->encodeParameters = true;
    return request->startWith(std::move(downloadProgress), std::move(success), std::move(failure),
                              dataEncoding);
}

std::shared_ptr<HTTPRequest> AppOnlyClient::get(const std::string& path, TwitterURL baseURL,
                                                const Parameters& parameters, UploadProgressHandler,
                                                DownloadProgressHandler downloadProgress,
                                                SuccessHandler success, FailureHandler failure) {
    return send(HTTPMethodType::GET, path, baseURL, parameters, bearer(), std::move(downloadProgress),
                std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequest> AppOnlyClient::post(const std::string& path, TwitterURL baseURL,
                                                 const Parameters& parameters, UploadProgressHandler,
                                                 DownloadProgressHandler downloadProgress,
                                                 SuccessHandler success, FailureHandler failure) {
    auto authorization = bearer();
    // Without a bearer token, a POST still authenticates as the application through Basic
    // credentials.
    if (!authorization) authorization = basic();
    return send(HTTPMethodType::POST, path, baseURL, parameters, std::move(authorization),
                std::move(downloadProgress), std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequest> AppOnlyClient::postWithBasicAuthorization(const std::string& path,
                                                                       TwitterURL baseURL,
                                                                       const Parameters& parameters,
                                                                       SuccessHandler success,
                                                                       FailureHandler failure) {
    // Basic is used even when a bearer token is held, and no download progress handler is passed.
    return send(HTTPMethodType::POST, path, baseURL, parameters, basic(), nullptr, std::move(success),
                std::move(failure));
}

}  // namespace qf
