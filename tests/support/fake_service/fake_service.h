#pragma once

// A loopback fake of the service over HTTP or HTTPS. Every request it
// receives is authenticated before any route sees it:
//  - "OAuth ..." headers: the signature is recomputed independently (see
//    oauth_check.h) from the query, a form body and the header parameters,
//    with the secrets of the consumers and tokens the test registered, and
//    a nonce is accepted once (a request that arrives again is refused);
//  - "Basic ...": the consumer key and secret (each percent-encoded);
//  - "Bearer ...": a registered bearer token.
// Requests that fail get 401 with the service's error 32 (or, with
// setRequireAuthorization(false), go on to the route with authorized false).
// Every request is recorded. Routes are exact method + path pairs that tests
// add at any time; unknown paths get 404 with the service's error 34.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <httplib.h>
#ifdef DELETE
#undef DELETE  // from <arpa/nameser.h>; it would hide HTTPMethodType::DELETE
#endif

#include "support/fake_service/oauth_check.h"
#include "support/loopback/loopback_server.h"

namespace qf::test {

struct RecordedRequest {
    enum class Auth { none, oauth, basic, bearer, malformed };

    std::string method;
    std::string target;    // path and query as sent
    std::string path;      // the raw path, without the query
    std::string rawQuery;  // after "?", undecoded
    std::string body;      // the body as received (empty for multipart)
    httplib::Headers headers;
    Pairs queryParameters;                          // decoded
    Pairs formParameters;                           // decoded, from an x-www-form-urlencoded body
    std::vector<httplib::MultipartFormData> parts;  // multipart/form-data parts
    Auth auth = Auth::none;
    Pairs oauthParameters;  // decoded, from the Authorization header
    bool authorized = false;
    std::string authorizationProblem;  // why not, when not

    std::string header(const std::string& name) const;
    bool hasHeader(const std::string& name) const;
    // The first value of a parameter in the query, the form body or the OAuth header.
    std::optional<std::string> parameter(std::string_view name) const;
    std::optional<std::string> oauthParameter(std::string_view name) const;
    // The multipart part of that name, or nullptr.
    const httplib::MultipartFormData* part(std::string_view name) const;
};

class FakeService {
public:
    using Handler = std::function<void(const RecordedRequest&, httplib::Response&)>;

    explicit FakeService(LoopbackServer::Scheme scheme = LoopbackServer::Scheme::http);
    ~FakeService();
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    // "http://127.0.0.1:<port>", the value for QUILLFRAME_SERVICE_URL.
    std::string root() const { return server_.baseURL(); }
    LoopbackServer& loopback() { return server_; }

    // Credentials the service accepts.
    void addConsumer(const std::string& key, const std::string& secret);
    void addToken(const std::string& token, const std::string& secret);
    void addBearerToken(const std::string& token);
    void setRequireAuthorization(bool required);
    // Whether the recorded requests keep their bodies and the contents of
    // their multipart parts (they do unless told otherwise). Routes always
    // see the whole request; a benchmark of large uploads turns recording
    // off so that the fake does not hold everything it received.
    void setRecordContents(bool record);

    // Routes by method ("GET", "POST", ...; HEAD is answered by the GET route)
    // and exact path ("/1.1/account/settings.json"). A later route replaces an
    // earlier one. Handlers run on the server's threads.
    void route(const std::string& method, const std::string& path, Handler handler);
    // A fixed answer with a JSON (or any) body.
    void routeStatic(const std::string& method, const std::string& path, int status, std::string body,
                     std::string contentType = "application/json");

    std::vector<RecordedRequest> requests() const;
    std::size_t requestCount() const;
    // The last request; throws when there is none.
    RecordedRequest lastRequest() const;
    // Waits (real time, bounded) until at least count requests arrived.
    bool waitForRequests(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

private:
    void handle(const httplib::Request& request, httplib::Response& response);
    RecordedRequest record(const httplib::Request& request) const;
    void authenticate(RecordedRequest& request) const;

    LoopbackServer server_;
    mutable std::mutex mutex_;
    mutable std::condition_variable arrived_;
    std::map<std::string, std::string> consumers_;
    std::map<std::string, std::string> tokens_;
    std::vector<std::string> bearerTokens_;
    mutable std::set<std::string> usedNonces_;  // consumer, token, timestamp, nonce
    bool requireAuthorization_ = true;
    bool recordContents_ = true;
    std::map<std::pair<std::string, std::string>, Handler> routes_;
    std::vector<RecordedRequest> requests_;
};

// ASCII letters in lower case (header and host names).
std::string lowercase(std::string text);

// Points QUILLFRAME_SERVICE_URL at a root for the object's lifetime.
class ScopedServiceURL {
public:
    explicit ScopedServiceURL(const std::string& root);
    ~ScopedServiceURL();
    ScopedServiceURL(const ScopedServiceURL&) = delete;
    ScopedServiceURL& operator=(const ScopedServiceURL&) = delete;
};

}  // namespace qf::test
