/*
 * Sends GET and POST requests signed for a system account. send resolves the URL and asks the
 * provider for a social request. On POST it attaches any data part, then starts an HTTPRequest
 * built from the prepared URLRequest. If there is no account or no URL, or the provider returns no
 * request or no prepared request, a failing request is started instead, so callers always receive
 * a started request. Both entry points drop the upload progress handler.
 */
#include "api/core/accounts_client.h"

#include "api/core/data_parameters.h"

namespace qf {

// The credential wraps the account, and a null provider is replaced with an
// OAuthSocialRequestProvider.
AccountsClient::AccountsClient(std::shared_ptr<SystemAccount> account,
                               std::shared_ptr<SocialRequestProvider> provider)
    : credential_(std::make_shared<Credential>(std::move(account))),
      provider_(provider ? std::move(provider) : std::make_shared<OAuthSocialRequestProvider>()) {}

// uploadProgress is unnamed and dropped; only downloadProgress reaches send.
std::shared_ptr<HTTPRequest> AccountsClient::get(const std::string& path, TwitterURL baseURL,
                                                 const Parameters& parameters, UploadProgressHandler,
                                                 DownloadProgressHandler downloadProgress,
                                                 SuccessHandler success, FailureHandler failure) {
    return send(SocialRequestMethod::GET, path, baseURL, parameters, std::move(downloadProgress),
                std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequest> AccountsClient::post(const std::string& path, TwitterURL baseURL,
                                                  const Parameters& parameters, UploadProgressHandler,
                                                  DownloadProgressHandler downloadProgress,
                                                  SuccessHandler success, FailureHandler failure) {
    return send(SocialRequestMethod::POST, path, baseURL, parameters, std::move(downloadProgress),
                std::move(success), std::move(failure));
}

std::shared_ptr<HTTPRequest> AccountsClient::send(SocialRequestMethod method, const std::string& path,
                                                  TwitterURL baseURL, const Parameters& parameters,
                                                  DownloadProgressHandler downloadProgress,
                                                  SuccessHandler success, FailureHandler failure) {
    const HTTPMethodType httpMethod =
        method == SocialRequestMethod::GET ? HTTPMethodType::GET : HTTPMethodType::POST;
    auto url = resolveURL(baseURL, path);

    // The account is checked before the URL. With neither present, the error is
    // userAuthenticationRequired rather than badURL, and the failing request carries an empty URL
    // string.
    const std::shared_ptr<SystemAccount> systemAccount = account();
    std::shared_ptr<HTTPRequest> request;
    if (!systemAccount) {
        request = HTTPRequest::makeFailing(url.value_or(std::string{}), httpMethod,
                                           URLError{userAuthenticationRequired,
                                                    "The request has no system account to sign it.",
                                                    url.value_or(std::string{}),
                                                    {}});
    } else if (!url) {
        request = HTTPRequest::makeFailing(url.value_or(std::string{}), httpMethod,
                                           URLError::make(URLError::badURL));
    } else {
        ExtractedDataParameters extracted;
        // Only POST pulls a data parameter out into a multipart part; GET passes every parameter
        // on in the remaining dictionary.
        if (method == SocialRequestMethod::POST) {
            extracted = extractDataParameters(parameters);
        } else {
            extracted.remaining = parameters;
        }
        // The provider signs only the stringified remaining parameters, so an extracted data part
        // is not in the dictionary it receives.
        auto social = provider_->requestForServiceType(socialServiceTypeTwitter, method, *url,
                                                       stringifiedDictionary(extracted.remaining));
        std::optional<URLRequest> prepared;
        if (social) {
            social->setAccount(systemAccount);
            if (extracted.part) {
                // The part is sent as application/octet-stream, named by the extracted file name
                // or defaultUploadFileName when there is none.
                social->addMultipartData(std::move(extracted.part->data), extracted.part->parameterName,
                                         "application/octet-stream",
                                         extracted.fileName.value_or(defaultUploadFileName));
            }
            prepared = social->preparedURLRequest();
        }
        // A null social request and a request that could not be prepared both end as a badURL
        // failure carrying the resolved URL.
        request = prepared
                      ? HTTPRequest::make(std::move(*prepared))
                      : HTTPRequest::makeFailing(*url, httpMethod, URLError::make(URLError::badURL, *url));
    }
    // Set in every branch, failing ones included, and holds the caller's full parameters, any data
    // part among them.
    request->parameters = parameters;
    return request->startWith(std::move(downloadProgress), std::move(success), std::move(failure));
}

}  // namespace qf
