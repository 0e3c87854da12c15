/*
 * Builds signed URL requests for social-service calls on behalf of a system account. The provider
 * hands out an OAuthSocialRequest only for the Twitter service type. Callers set the account and
 * any multipart parts; preparedURLRequest then signs the stored parameters with the account's
 * consumer and token credentials and builds the URL request through HTTPRequest.
 */
#include "api/core/social_request.h"

#include <vector>

#include "api/core/http_request.h"
#include "api/core/oauth_client.h"
#include "api/core/url.h"

namespace qf {

namespace {

class OAuthSocialRequest final : public SocialRequest {
public:
    OAuthSocialRequest(SocialRequestMethod method, std::string url,
                       const std::map<std::string, std::string>& parameters)
        : method_(method), url_(std::move(url)) {
        // Each text value becomes a text ParameterValue in the sorted parameter map.
        for (const auto& [name, value] : parameters) parameters_[name] = value;
    }

    void setAccount(std::shared_ptr<SystemAccount> account) override { account_ = std::move(account); }

    void addMultipartData(Bytes data, std::string name, std::string type, std::string filename) override {
        parts_.push_back(
            HTTPRequest::DataUpload{std::move(data), std::move(name), std::move(type), std::move(filename)});
    }

    std::optional<URLRequest> preparedURLRequest() override {
        // Gives no request until an account is set and the URL passes isUsableHTTPURL.
        if (!account_ || !isUsableHTTPURL(url_)) return std::nullopt;
        // Any method other than GET is sent as POST.
        const HTTPMethodType method =
            method_ == SocialRequestMethod::GET ? HTTPMethodType::GET : HTTPMethodType::POST;
        OAuthClient signer(account_->consumerKey, account_->consumerSecret, account_->token,
                           account_->tokenSecret);
        auto request = HTTPRequest::make(url_, method, parameters_);
        request->headers["Authorization"] =
            signer.authorizationHeader(method, url_, parameters_, !parts_.empty());
        // Parameters are encoded only when no multipart parts were added; the signer was told the
        // same through its last argument.
        request->encodeParameters = parts_.empty();
        request->uploadData = parts_;
        return request->buildRequest();
    }

private:
    SocialRequestMethod method_;
    std::string url_;
    Parameters parameters_;
    std::shared_ptr<SystemAccount> account_;
    std::vector<HTTPRequest::DataUpload> parts_;
};

}  // namespace

std::unique_ptr<SocialRequest> OAuthSocialRequestProvider::requestForServiceType(
    std::string_view serviceType, SocialRequestMethod method, const std::string& url,
    const std::map<std::string, std::string>& parameters) {
    if (serviceType != socialServiceTypeTwitter) return nullptr;
    return std::make_unique<OAuthSocialRequest>(method, url, parameters);
}

}  // namespace qf
