/*
 * Runs a loopback fake of the service that records and authenticates every request, then answers
 * it from a table of test-registered routes. Each server thread goes through handle: record copies
 * the request into a RecordedRequest, and authenticate checks its Authorization header against the
 * registered consumers, tokens and bearer tokens. A route is then looked up by method and path.
 * One mutex guards the credentials, routes, used nonces and recorded requests, which tests read
 * while the server is still running. arrived_ wakes waitForRequests whenever a request has been
 * stored.
 */
#include "support/fake_service/fake_service.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <stdexcept>

namespace qf::test {

std::string lowercase(std::string text) {
    // The unsigned char parameter keeps std::tolower defined for bytes above 127. Only the plain
    // ASCII letters change.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

namespace {

// The record of a request without its body and part contents.
RecordedRequest withoutContents(RecordedRequest request) {
    // Assigning an empty string would keep the capacity.
    request.body.clear();
    request.body.shrink_to_fit();
    // Parts stay in the record with their names and headers, so part() still finds them after
    // their contents are dropped.
    for (auto& part : request.parts) {
        part.content.clear();
        part.content.shrink_to_fit();
    }
    return request;
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr clamps to a shorter text, so a text shorter than the prefix compares unequal instead
    // of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Lengths that are not a multiple of four are refused, as is an empty text.
    if (text.empty() || text.size() % 4 != 0) return std::nullopt;
    std::string out(text.size() / 4 * 3, '\0');
    int length =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0) return std::nullopt;
    auto size = static_cast<std::size_t>(length);
    // EVP_DecodeBlock counts the zero bytes that stand for padding. Each trailing '=' removes one
    // of them: "YQ==" decodes to 3 bytes, and the size drops to 1.
    if (!text.empty() && text[text.size() - 1] == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    return out;
}

std::optional<std::string> find(const Pairs& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs) {
        // The first pair with that name wins; later duplicates are ignored.
        if (key == name) return value;
    }
    return std::nullopt;
}

std::string errorBody(int code, std::string_view message) {
    // errorBody(34, "x") gives {"errors":[{"code":34,"message":"x"}]}.
    return "{\"errors\":[{\"code\":" + std::to_string(code) + ",\"message\":\"" + std::string(message) +
           "\"}]}";
}

}  // namespace

std::string RecordedRequest::header(const std::string& name) const {
    auto it = headers.find(name);  // httplib's header map compares case-insensitively
    return it == headers.end() ? std::string{} : it->second;
}

bool RecordedRequest::hasHeader(const std::string& name) const { return headers.find(name) != headers.end(); }

std::optional<std::string> RecordedRequest::parameter(std::string_view name) const {
    // Lookup order is query, then form body, then OAuth header, so a query value shadows the
    // others.
    if (auto value = find(queryParameters, name)) return value;
    if (auto value = find(formParameters, name)) return value;
    return find(oauthParameters, name);
}

std::optional<std::string> RecordedRequest::oauthParameter(std::string_view name) const {
    return find(oauthParameters, name);
}

const httplib::MultipartFormData* RecordedRequest::part(std::string_view name) const {
    for (const auto& part : parts) {
        if (part.name == name) return &part;
    }
    return nullptr;
}

FakeService::FakeService(LoopbackServer::Scheme scheme) : server_(scheme) {
    // Every method on every path reaches handle. The routes_ table, not httplib's router, decides
    // the answer.
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    auto& http = server_.server();
    http.Get(".*", handler);
    http.Post(".*", handler);
    http.Put(".*", handler);
    http.Delete(".*", handler);
    http.Options(".*", handler);
    http.Patch(".*", handler);
    // Handlers are registered before the server starts, so no request can arrive unhandled.
    server_.start();
}

// The server goes first: its handlers use the members declared after it.
FakeService::~FakeService() { server_.stop(); }

void FakeService::addConsumer(const std::string& key, const std::string& secret) {
    std::lock_guard lock(mutex_);
    consumers_[key] = secret;
}

void FakeService::addToken(const std::string& token, const std::string& secret) {
    std::lock_guard lock(mutex_);
    tokens_[token] = secret;
}

void FakeService::addBearerToken(const std::string& token) {
    std::lock_guard lock(mutex_);
    bearerTokens_.push_back(token);
}

void FakeService::setRequireAuthorization(bool required) {
    std::lock_guard lock(mutex_);
    requireAuthorization_ = required;
}

void FakeService::setRecordContents(bool record) {
    std::lock_guard lock(mutex_);
    recordContents_ = record;
}

void FakeService::route(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard lock(mutex_);
    // operator[] replaces any earlier handler for the same method and path.
    routes_[{method, path}] = std::move(handler);
}

void FakeService::routeStatic(const std::string& method, const std::string& path, int status,
                              std::string body, std::string contentType) {
    route(method, path,
          [status, body = std::move(body), contentType = std::move(contentType)](
              const RecordedRequest&, httplib::Response& response) {
              response.status = status;
              response.set_content(body, contentType);
          });
}

std::vector<RecordedRequest> FakeService::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while the server keeps
    // appending.
    return requests_;
}

std::size_t FakeService::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

RecordedRequest FakeService::lastRequest() const {
    std::lock_guard lock(mutex_);
    if (requests_.empty()) throw std::runtime_error("fake service: no request received");
    return requests_.back();
}

bool FakeService::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    // The predicate makes spurious wakeups harmless. The result is false when the timeout passes
    // with fewer than count requests.
    return arrived_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

RecordedRequest FakeService::record(const httplib::Request& request) const {
    RecordedRequest recorded;
    recorded.method = request.method;
    recorded.target = request.target;
    auto question = request.target.find('?');
    // Without a '?' the find gives npos, and substr keeps the whole target as the path.
    recorded.path = request.target.substr(0, question);
    if (question != std::string::npos) recorded.rawQuery = request.target.substr(question + 1);
    recorded.headers = request.headers;
    recorded.body = request.body;
    recorded.queryParameters = parseForm(recorded.rawQuery);
    // The media type is compared lowercased and by prefix, so parameters such as "; charset=utf-8"
    // still match.
    if (startsWith(lowercase(request.get_header_value("Content-Type")),
                   "application/x-www-form-urlencoded")) {
        recorded.formParameters = parseForm(request.body);
    }
    for (const auto& [name, part] : request.files) recorded.parts.push_back(part);
    return recorded;
}

void FakeService::authenticate(RecordedRequest& request) const {
    // Called with mutex_ held, because it reads the credential tables and inserts into
    // usedNonces_.
    std::string authorization = request.header("Authorization");
    if (authorization.empty()) {
        request.auth = RecordedRequest::Auth::none;
        request.authorizationProblem = "no Authorization header";
        return;
    }
    if (startsWith(authorization, "OAuth ")) {
        // cpp-httplib has percent-decoded the header value already.
        auto parameters = parseOAuthHeader(authorization, true);
        // Only an unparsable header is malformed. A parsable one stays oauth even when later
        // checks fail.
        if (!parameters) {
            request.auth = RecordedRequest::Auth::malformed;
            request.authorizationProblem = "malformed OAuth header";
            return;
        }
        request.auth = RecordedRequest::Auth::oauth;
        request.oauthParameters = *parameters;
        auto signature = find(*parameters, "oauth_signature");
        auto consumerKey = find(*parameters, "oauth_consumer_key");
        // A present oauth_token is optional, but the signature method must be exactly HMAC-SHA1.
        if (!signature || !consumerKey || find(*parameters, "oauth_signature_method") != "HMAC-SHA1" ||
            !find(*parameters, "oauth_timestamp") || !find(*parameters, "oauth_nonce")) {
            request.authorizationProblem = "OAuth header lacks a required parameter";
            return;
        }
        auto consumer = consumers_.find(*consumerKey);
        if (consumer == consumers_.end()) {
            request.authorizationProblem = "unknown consumer key";
            return;
        }
        // With no oauth_token the token secret stays empty in the signing key.
        std::string tokenSecret;
        if (auto token = find(*parameters, "oauth_token")) {
            auto known = tokens_.find(*token);
            if (known == tokens_.end()) {
                request.authorizationProblem = "unknown token";
                return;
            }
            tokenSecret = known->second;
        }
        // The signed parameters are the query, the form body and the header parameters, minus
        // oauth_signature and realm.
        Pairs signed_ = request.queryParameters;
        signed_.insert(signed_.end(), request.formParameters.begin(), request.formParameters.end());
        for (const auto& [name, value] : *parameters) {
            if (name != "oauth_signature" && name != "realm") signed_.emplace_back(name, value);
        }
        std::string scheme = server_.scheme() == LoopbackServer::Scheme::https ? "https" : "http";
        // The base URI uses the server's own scheme, the lowercased Host header and the raw path,
        // without the query.
        std::string baseURI = scheme + "://" + lowercase(request.header("Host")) + request.path;
        std::string expected =
            expectedSignature(request.method, baseURI, signed_, consumer->second, tokenSecret);
        if (expected != *signature) {
            // The base string goes into the problem text so a failing test shows what was signed.
            request.authorizationProblem = "signature mismatch: expected " + expected + " over " +
                                           signatureBaseString(request.method, baseURI, signed_);
            return;
        }
        // A nonce is taken once per consumer, token and timestamp: a request
        // that arrives again is a replay.
        const std::string use = *consumerKey + '\n' + find(*parameters, "oauth_token").value_or("") + '\n' +
                                *find(*parameters, "oauth_timestamp") + '\n' +
                                *find(*parameters, "oauth_nonce");
        // The nonce is stored only after the signature has matched, so a rejected request does not
        // use it up.
        if (!usedNonces_.insert(use).second) {
            request.authorizationProblem = "nonce used before";
            return;
        }
        request.authorized = true;
        return;
    }
    if (startsWith(authorization, "Basic ")) {
        request.auth = RecordedRequest::Auth::basic;
        // Six characters skip "Basic ".
        auto decoded = base64Decode(std::string_view(authorization).substr(6));
        // A failed decode takes the same malformed path as a missing colon.
        auto colon = decoded ? decoded->find(':') : std::string::npos;
        // The first colon splits key from secret, so the secret itself may contain colons.
        if (colon == std::string::npos) {
            request.auth = RecordedRequest::Auth::malformed;
            request.authorizationProblem = "malformed Basic credentials";
            return;
        }
        std::string key = percentDecode(decoded->substr(0, colon), false);  // Base64 hid the escapes
        std::string secret = percentDecode(decoded->substr(colon + 1), false);
        auto consumer = consumers_.find(key);
        if (consumer == consumers_.end() || consumer->second != secret) {
            request.authorizationProblem = "wrong Basic credentials";
            return;
        }
        request.authorized = true;
        return;
    }
    if (startsWith(authorization, "Bearer ")) {
        request.auth = RecordedRequest::Auth::bearer;
        // cpp-httplib has percent-decoded the header value: compare decoded tokens.
        std::string token = authorization.substr(7);
        // Registered tokens are decoded for each comparison, because the header value arrived
        // already decoded.
        auto matches = [&](const std::string& known) { return percentDecode(known, false) == token; };
        if (std::find_if(bearerTokens_.begin(), bearerTokens_.end(), matches) == bearerTokens_.end()) {
            request.authorizationProblem = "unknown bearer token";
            return;
        }
        request.authorized = true;
        return;
    }
    // Any non-empty header with another scheme lands here.
    request.auth = RecordedRequest::Auth::malformed;
    request.authorizationProblem = "unknown authorization scheme";
}

void FakeService::handle(const httplib::Request& request, httplib::Response& response) {
    RecordedRequest recorded = record(request);
    Handler handler;
    bool require = false;
    {
        std::lock_guard lock(mutex_);
        // Authentication and storage share one lock, so two requests with the same nonce cannot
        // both pass.
        authenticate(recorded);
        require = requireAuthorization_;
        // HEAD requests use the GET route for the same path.
        auto found = routes_.find({recorded.method == "HEAD" ? "GET" : recorded.method, recorded.path});
        // The handler is copied out so it runs after the lock is released. A handler that calls
        // back into the service then does not deadlock.
        if (found != routes_.end()) handler = found->second;
        // The unauthorized request is still stored before the 401 is sent.
        if (recordContents_) {
            requests_.push_back(recorded);
        } else {
            requests_.push_back(withoutContents(recorded));
        }
    }
    // Notified after the lock is released, so woken waiters can take it at once.
    arrived_.notify_all();
    // The authorization check comes before the route check: an unauthenticated request to an
    // unknown path gets 401, not 404.
    if (require && !recorded.authorized) {
        response.status = 401;
        response.set_content(errorBody(32, "Could not authenticate you."), "application/json");
        return;
    }
    if (!handler) {
        response.status = 404;
        response.set_content(errorBody(34, "Sorry, that page does not exist"), "application/json");
        return;
    }
    handler(recorded, response);
}

ScopedServiceURL::ScopedServiceURL(const std::string& root) {
    ::setenv("QUILLFRAME_SERVICE_URL", root.c_str(), 1);
}

// On destruction the variable is removed, not restored to a value it may have had before.
ScopedServiceURL::~ScopedServiceURL() { ::unsetenv("QUILLFRAME_SERVICE_URL"); }

}  // namespace qf::test
