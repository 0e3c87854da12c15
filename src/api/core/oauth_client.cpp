/*
 * Signs requests with OAuth 1.0a HMAC-SHA1 and sends them. authorizationHeader gathers the oauth_
 * parameters, has oauthSignature sign the base string from oauthSignatureBaseString with the
 * consumer and token secrets, and writes the header. get and post resolve the URL, build an
 * HTTPRequest, attach that header and start it. The timestamp and nonce come from replaceable
 * sources that default to the system clock and a new UUID text.
 */
#include "api/core/oauth_client.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "api/core/data_parameters.h"
#include "api/core/oauth_crypto.h"
#include "api/core/url.h"
#include "platform/core/uuid.h"

namespace qf {

namespace {

std::int64_t systemTimestamp() {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

std::string randomNonce() { return UUID().uuidString(); }

using EncodedPairs = std::vector<std::pair<std::string, std::string>>;

// Every name and value percent-encoded, brackets included (RFC 5849 3.6),
// sorted by encoded name, then by encoded value (RFC 5849 3.4.1.3.2).
EncodedPairs encodedSorted(const Parameters& parameters) {
    EncodedPairs pairs;
    pairs.reserve(parameters.size());
    for (const auto& [name, value] : parameters) {
        pairs.emplace_back(percentEncoded(name, true), percentEncoded(value.textForm(), true));
    }
    // std::pair's ordering compares the encoded name first and the encoded value only on a tie,
    // which is the order the signature needs.
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

}  // namespace

OAuthClient::OAuthClient(std::string consumerKey, std::string consumerSecret)
    : consumerKey_(std::move(consumerKey)),
      consumerSecret_(std::move(consumerSecret)),
      timestamp_(systemTimestamp),
      nonce_(randomNonce) {}

OAuthClient::OAuthClient(std::string consumerKey, std::string consumerSecret, std::string accessToken,
                         std::string accessTokenSecret)
    : OAuthClient(std::move(consumerKey), std::move(consumerSecret)) {
    // The access token goes into a fresh Credential. authorizationHeader reads it back from there,
    // so a later setCredential replaces it.
    credential_ = std::make_shared<Credential>(
        Credential::OAuthAccessToken(std::move(accessToken), std::move(accessTokenSecret)));
}

void OAuthClient::setTimestampSource(TimestampSource source) {
    // An empty source falls back to the default, so timestamp_ is never empty when
    // authorizationHeader calls it.
    timestamp_ = source ? std::move(source) : TimestampSource(systemTimestamp);
}

void OAuthClient::setNonceSource(NonceSource source) {
    nonce_ = source ? std::move(source) : NonceSource(randomNonce);
}

std::string oauthSignatureBaseString(HTTPMethodType method, const std::string& url,
                                     const Parameters& parameters) {
    std::string parameterString;
    for (const auto& [name, value] : encodedSorted(parameters)) {
        if (!parameterString.empty()) parameterString.push_back('&');
        parameterString += name;
        parameterString.push_back('=');
        parameterString += value;
    }
    // Each pair was encoded once already, and the joined string is encoded again. For example,
    // "a"="b c" becomes "a=b%20c" and then "a%3Db%2520c", so its "&", "=" and "%" cannot be
    // mistaken for the base string's own separators.
    std::string base(rawValue(method));
    base.push_back('&');
    base += percentEncoded(url, true);
    base.push_back('&');
    base += percentEncoded(parameterString, true);
    return base;
}

std::string OAuthClient::oauthSignature(
    HTTPMethodType method, const std::string& url, const Parameters& parameters,
    const std::optional<Credential::OAuthAccessToken>& accessToken) const {
    // The key is the encoded consumer secret, "&", then the encoded token secret; without a token
    // it still ends with "&".
    std::string key = percentEncoded(consumerSecret_, true) + "&";
    if (accessToken) key += percentEncoded(accessToken->secret, true);
    return hmacSha1Base64(key, oauthSignatureBaseString(method, url, parameters));
}

std::string OAuthClient::authorizationHeader(HTTPMethodType method, const std::string& url,
                                             const Parameters& parameters, bool isMediaUpload) const {
    std::optional<Credential::OAuthAccessToken> token;
    if (credential_ && credential_->accessToken) token = *credential_->accessToken;

    Parameters header;
    header["oauth_version"] = std::string(OAuth::version);
    header["oauth_signature_method"] = std::string(OAuth::signatureMethod);
    header["oauth_consumer_key"] = consumerKey_;
    header["oauth_timestamp"] = std::to_string(timestamp_());
    header["oauth_nonce"] = nonce_();
    if (token) header["oauth_token"] = token->key;
    // Each request parameter for which isOAuthParameter holds joins the header, replacing any of
    // the same name set above.
    for (const auto& [name, value] : parameters) {
        if (isOAuthParameter(name)) header[name] = value;
    }

    // For a media upload only the header parameters are signed; otherwise the request parameters
    // are merged in. The signature is added only after signing, so it is never part of its own
    // base string.
    const Parameters signedParameters = isMediaUpload ? header : merged(header, parameters);
    header["oauth_signature"] = oauthSignature(method, url, signedParameters, token);

    // Every pair is listed sorted and percent-encoded after the word OAuth, each as name="value"
    // and separated by ", ".
    std::string value = "OAuth ";
    bool first = true;
    for (const auto& [name, encoded] : encodedSorted(header)) {
        if (!first) value += ", ";
        first = false;
        value += name;
        value += "=\"";
        value += encoded;
        value += "\"";
    }
    return value;
}

std::shared_ptr<HTTPRequest> OAuthClient::get(const std::string& path, TwitterURL baseURL,
                                              const Parameters& parameters, UploadProgressHandler,
                                              DownloadProgressHandler downloadProgress,
                                              SuccessHandler success, FailureHandler failure) {
    auto url = resolveURL(baseURL, path);
    auto request = HTTPRequest::make(url.value_or(std::string{}), HTTPMethodType::GET, parameters);
    // When the URL cannot be resolved, the request is still made, with an empty URL and no
    // Authorization header.
    if (url) {
        request->headers["Authorization"] = authorizationHeader(HTTPMethodType::GET, *url, parameters, false);
    }
    return request->startWith(std::move(downloadProgress), std::move(success), std::move(failure),
                              dataEncoding);
}

std::shared_ptr<HTTPRequest> OAuthClient::post(const std::string& path, TwitterURL baseURL,
                                               const Parameters& parameters, UploadProgressHandler,
                                               DownloadProgressHandler downloadProgress,
                                               SuccessHandler success, FailureHandler failure) {
    auto url = resolveURL(baseURL, path);
    ExtractedDataParameters extracted = extractDataParameters(parameters);
    // A data parameter is taken out of the parameters. The header is then signed as a media
    // upload, over the OAuth parameters only. The data goes into a multipart part typed
    // application/octet-stream, named with the extracted file name or else the default upload file
    // name.
    const bool hasData = extracted.part.has_value();
    auto request = HTTPRequest::make(url.value_or(std::string{}), HTTPMethodType::POST, extracted.remaining);
    if (url) {
        request->headers["Authorization"] =
            authorizationHeader(HTTPMethodType::POST, *url, extracted.remaining, hasData);
    }
    if (hasData) {
        request->encodeParameters = false;
        request->addMultipartData(std::move(extracted.part->data), extracted.part->parameterName,
                                  std::string("application/octet-stream"),
                                  extracted.fileName.value_or(defaultUploadFileName));
    } else {
        request->encodeParameters = true;
    }
    return request->startWith(std::move(downloadProgress), std::move(success), std::move(failure),
                              dataEncoding);
}

}  // namespace qf
