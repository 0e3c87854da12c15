// What HTTPRequest puts on the wire, built without sending: query joining,
// form and multipart bodies byte for byte, header fields; the failure texts;
// the URL helpers and the base URLs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "api/core/http_request.h"
#include "api/core/multipart.h"
#include "api/core/twitter_url.h"
#include "api/core/url.h"
#include "support/fake_service/fake_service.h"
#include "support/temp_home.h"

namespace qf {
namespace {

std::string bodyOf(const URLRequest& request) { return request.httpBody.value_or("<none>"); }

// The three cases cover a URL with no query, one with an existing pair joined by '&', and a
// trailing '?' that is reused rather than doubled.
TEST(HTTPRequestBuild, QueryJoiningForGetHeadAndDelete) {
    struct Case {
        std::string url;
        HTTPMethodType method;
        std::string expected;
    };
    const Case cases[] = {
        {"https://h/1.1/a.json", HTTPMethodType::GET, "https://h/1.1/a.json?q=a%20b&x=%5B1%5D"},
        {"https://h/1.1/a.json?k=v", HTTPMethodType::HEAD, "https://h/1.1/a.json?k=v&q=a%20b&x=%5B1%5D"},
        {"https://h/1.1/a.json?", HTTPMethodType::DELETE, "https://h/1.1/a.json?q=a%20b&x=%5B1%5D"},
    };
    for (const auto& c : cases) {
        auto request =
            HTTPRequest::make(c.url, c.method, Parameters{{"q", "a b"}, {"x", "[1]"}, {"oauth_token", "t"}});
        request->headers["Content-Type"] = "text/plain";
        URLRequest built = request->buildRequest();
        EXPECT_EQ(built.url, c.expected);
        // Building leaves the stored URL as given; only the built request carries the joined
        // query.
        EXPECT_EQ(request->url(), c.url);
        EXPECT_EQ(built.httpMethod, rawValue(c.method));
        EXPECT_FALSE(built.httpBody);
        // The caller's text/plain is replaced by the form type even though these methods send no
        // body.
        EXPECT_EQ(built.value("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
        EXPECT_FALSE(built.value("Content-Length"));
    }
}

TEST(HTTPRequestBuild, FormBodies) {
    // Encoded: the form content type replaces a caller's; oauth_ entries never leave the header.
    auto encoded = HTTPRequest::make("https://h/x", HTTPMethodType::POST,
                                     Parameters{{"status", "a+b [c]"}, {"n", 5}, {"oauth_callback", "x"}});
    encoded->encodeParameters = true;
    // Assignment replaces the whole header map; Authorization passes through untouched.
    encoded->headers = {{"Authorization", "OAuth x"}, {"Content-Type", "text/plain"}};
    URLRequest built = encoded->buildRequest();
    // Entries come out as n then status, although status was given first. '+' becomes %2B, so a
    // server cannot read it as a space. The length is 3 for "n=5", plus 1 for '&', 7 for "status="
    // and 15 for the encoded value, which makes 26.
    EXPECT_EQ(bodyOf(built), "n=5&status=a%2Bb%20%5Bc%5D");
    EXPECT_EQ(built.value("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
    EXPECT_EQ(built.value("Content-Length"), "26");
    EXPECT_EQ(built.value("Authorization"), "OAuth x");
    EXPECT_EQ(built.url, "https://h/x");

    // Plain: the pairs unencoded, and the caller's content type stays.
    auto plain = HTTPRequest::make("https://h/x", HTTPMethodType::PUT, Parameters{{"a", "b c"}, {"d", true}});
    plain->headers["Content-Type"] = "text/plain";
    built = plain->buildRequest();
    EXPECT_EQ(bodyOf(built), "a=b c&d=true");
    EXPECT_EQ(built.value("Content-Type"), "text/plain");

    // Only oauth_ parameters: no body, no content type, no length.
    auto onlyOAuth = HTTPRequest::make("https://h/x", HTTPMethodType::POST,
                                       Parameters{{"oauth_callback", "x"}, {"oauth_", "y"}});
    onlyOAuth->encodeParameters = true;
    built = onlyOAuth->buildRequest();
    EXPECT_FALSE(built.httpBody);
    EXPECT_FALSE(built.value("Content-Type"));
    EXPECT_FALSE(built.value("Content-Length"));
    // A default timeout of 60 seconds is set on the built request. A wrapped prepared request gets
    // none.
    EXPECT_EQ(built.timeoutInterval->count(), 60.0);
}

TEST(HTTPRequestBuild, MultipartBodyByteForByte) {
    auto request = HTTPRequest::make(
        "https://h/upload", HTTPMethodType::POST,
        Parameters{{"command", "APPEND"}, {"segment_index", 0}, {"oauth_token", "never sent"}});
    request->headers["Content-Type"] = "text/plain";
    // The bytes include NUL, 0xFF and CRLF, so the part body must be copied raw and not treated as
    // text.
    request->addMultipartData(Bytes{'\0', 0xFF, '\r', '\n'}, "media", std::nullopt, std::nullopt);
    request->addMultipartData(Bytes{'x'}, "media[]", std::string("image/png"), std::string("a.png"));
    URLRequest built = request->buildRequest();
    const std::string B = "----------HTTPRequestBoUnDaRy";
    // Each part starts with CRLF and "--" plus the boundary. File parts come first in the order
    // added, then the non-oauth parameters. The body ends with the boundary followed by "--" and
    // CRLF. A part without a content type gets application/octet-stream.
    std::string expected;
    expected += "\r\n--" + B +
                "\r\nContent-Disposition: form-data; name=\"media\"; \r\n"
                "Content-Type: application/octet-stream\r\n\r\n";
    expected += std::string("\0\xFF\r\n", 4);
    expected += "\r\n--" + B +
                "\r\nContent-Disposition: form-data; name=\"media[]\"; filename=\"a.png\"\r\n"
                "Content-Type: image/png\r\n\r\nx";
    expected += "\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"command\"\r\n\r\nAPPEND";
    expected += "\r\n--" + B + "\r\nContent-Disposition: form-data; name=\"segment_index\"\r\n\r\n0";
    expected += "\r\n--" + B + "--\r\n";
    EXPECT_EQ(bodyOf(built), expected);
    EXPECT_EQ(HTTPRequest::boundary, B);
    EXPECT_EQ(built.value("Content-Type"), "multipart/form-data; boundary=" + B);
    // Content-Length is the byte count of the whole multipart body, closing boundary included.
    EXPECT_EQ(built.value("Content-Length"), std::to_string(expected.size()));
}

TEST(MultipartFile, WithoutFileNameKeepsTheSeparator) {
    std::string body;
    // Calls the helper directly with the one-letter boundary "B", so the expected bytes stay
    // short.
    appendMultipartFile(body, "ab", "media", std::nullopt, std::nullopt, "B");
    EXPECT_EQ(body,
              "\r\n--B\r\nContent-Disposition: form-data; name=\"media\"; \r\n"
              "Content-Type: application/octet-stream\r\n\r\nab");
}

TEST(HTTPRequestBuild, PreparedRequestIsKeptAsGiven) {
    URLRequest prepared("https://h/x?a=1", "DELETE");
    prepared.setValue("v", "X-Custom");
    prepared.httpBody = "raw";
    // Wrapping a prepared request parses its method text and leaves the parameters empty. It sets
    // encodeParameters and keeps the request, body included, with no timeout added.
    auto request = HTTPRequest::make(prepared);
    EXPECT_EQ(request->httpMethod, HTTPMethodType::DELETE);
    EXPECT_TRUE(request->encodeParameters);
    EXPECT_TRUE(request->parameters.empty());
    EXPECT_EQ(request->url(), "https://h/x?a=1");
    ASSERT_TRUE(request->request);
    EXPECT_EQ(bodyOf(*request->request), "raw");
    EXPECT_FALSE(request->request->timeoutInterval);
}

TEST(HTTPRequestBuild, FailureTextsAndErrorCodes) {
    // Only codes with a known phrase get the phrase and the response text; the server's own reason
    // phrase plays no part.
    EXPECT_EQ(HTTPRequest::descriptionFor(420, "T"), "HTTP Status 420: Enhance Your Calm, Response: T");
    EXPECT_EQ(HTTPRequest::descriptionFor(404, ""), "HTTP Status 404: Not Found, Response: ");
    // These codes, including 0 and negatives, give just "HTTP Status N" and drop the response
    // text.
    for (int code : {418, 419, 421, 433, 499, 399, 512, 600, 0, -1}) {
        EXPECT_EQ(HTTPRequest::descriptionFor(code, "T"), "HTTP Status " + std::to_string(code)) << code;
    }
    EXPECT_EQ(HTTPRequest::statusPhrase(511), "Network Authentication Required");
    EXPECT_EQ(HTTPRequest::statusPhrase(509), "Unassigned");

    struct Case {
        std::string body;
        std::optional<std::int64_t> code;
    };
    // The first entry of an errors array supplies the code, and 3.9 truncates to 3 without looking
    // at the second entry. A non-array errors value, a string code, an out-of-range number,
    // non-JSON text and invalid UTF-8 all give no code.
    const Case cases[] = {
        {R"({"errors":[{"code":88,"message":"Rate limit"}]})", 88},
        {R"({"errors":[{"code":3.9},{"code":5}]})", 3},
        {R"({"errors":[]})", std::nullopt},
        {R"({"errors":{"code":88}})", std::nullopt},
        {R"({"errors":[{"code":"88"}]})", std::nullopt},
        {R"({"errors":[{"code":1e300}]})", std::nullopt},
        {"<html>Bad gateway</html>", std::nullopt},
        {"", std::nullopt},
        {"\xFF\xFE", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(HTTPRequest::responseErrorCode(c.body), c.code) << c.body;
}

TEST(URLHelpers, AppendQueryResolveAndSameFile) {
    // An empty query leaves the URL unchanged.
    EXPECT_EQ(urlAppendingQueryString("https://h/a", ""), "https://h/a");
    EXPECT_EQ(urlAppendingQueryString("https://h/a", "x=1"), "https://h/a?x=1");
    EXPECT_EQ(urlAppendingQueryString("https://h/a?", "x=1"), "https://h/a?x=1");
    EXPECT_EQ(urlAppendingQueryString("https://h/a?b=2", "x=1"), "https://h/a?b=2&x=1");

    EXPECT_EQ(urlByResolvingPath("https://h/1.1/", "account/settings.json"),
              "https://h/1.1/account/settings.json");
    EXPECT_EQ(urlByResolvingPath("https://h/", "oauth/request_token"), "https://h/oauth/request_token");
    // ".." climbs out of the version path, and a leading '/' replaces the whole path but keeps
    // host and port.
    EXPECT_EQ(urlByResolvingPath("https://h/1.1/", "../oauth/x?y=1"), "https://h/oauth/x?y=1");
    EXPECT_EQ(urlByResolvingPath("http://127.0.0.1:9/1.1/", "/root"), "http://127.0.0.1:9/root");
    // Anything that could leave the base host is refused: another host, a scheme-relative path or
    // another scheme. Spaces, non-ASCII bytes and control characters are refused as well.
    for (const char* bad : {"", "https://evil/x", "//evil/x", "a b", "caf\xC3\xA9", "x\ny", "javascript:x"}) {
        EXPECT_FALSE(urlByResolvingPath("https://h/1.1/", bad)) << bad;
    }
    // Only http and https with a host and no user part are accepted, and the port must be in
    // range; a bracketed IPv6 host passes.
    EXPECT_FALSE(isUsableHTTPURL("ftp://h/"));
    EXPECT_FALSE(isUsableHTTPURL("https:///x"));
    EXPECT_FALSE(isUsableHTTPURL("https://user@h/"));
    EXPECT_FALSE(isUsableHTTPURL("https://h:99999999/"));
    EXPECT_TRUE(isUsableHTTPURL("http://[::1]:80/x"));

    const auto home = test::TempHome::path();
    std::ofstream(home / "same one.mov") << "x";
    std::ofstream(home / "other.mov") << "y";
    // The file URL encodes the space as %20 while the second form is a plain path with a "."
    // segment; both must name the same file on disk. A file that does not exist compares unequal.
    const std::string file = "file://" + (home / "same%20one.mov").string();
    EXPECT_TRUE(urlIsSameFile(file, file));
    EXPECT_TRUE(urlIsSameFile(file, (home / "." / "same one.mov").string()));
    EXPECT_FALSE(urlIsSameFile(file, "file://" + (home / "other.mov").string()));
    EXPECT_FALSE(urlIsSameFile(file, "file://" + (home / "missing.mov").string()));
}

TEST(TwitterURLs, DefaultsAndServiceOverride) {
    ::unsetenv(serviceURLEnvironmentVariable);
    EXPECT_EQ(baseURL(TwitterURL::api), "https://api.twitter.com/1.1/");
    EXPECT_EQ(baseURL(TwitterURL::upload), "https://upload.twitter.com/1.1/");
    EXPECT_EQ(baseURL(TwitterURL::stream), "https://stream.twitter.com/1.1/");
    EXPECT_EQ(baseURL(TwitterURL::userStream), "https://userstream.twitter.com/1.1/");
    EXPECT_EQ(baseURL(TwitterURL::siteStream), "https://sitestream.twitter.com/1.1/");
    EXPECT_EQ(baseURL(TwitterURL::oauth), "https://api.twitter.com/");
    EXPECT_EQ(resolveURL(TwitterURL::api, "account/settings.json"),
              "https://api.twitter.com/1.1/account/settings.json");
    EXPECT_EQ(resolveURL(TwitterURL::oauth, "oauth/request_token"),
              "https://api.twitter.com/oauth/request_token");
    {
        // While the override is in scope, every versioned base maps to one host under 1.1/ and the
        // oauth base maps to its root; leaving the scope restores the defaults.
        test::ScopedServiceURL service("http://127.0.0.1:8080/");
        for (auto base : {TwitterURL::api, TwitterURL::upload, TwitterURL::stream, TwitterURL::userStream,
                          TwitterURL::siteStream}) {
            EXPECT_EQ(baseURL(base), "http://127.0.0.1:8080/1.1/");
        }
        EXPECT_EQ(baseURL(TwitterURL::oauth), "http://127.0.0.1:8080/");
    }
    EXPECT_EQ(baseURL(TwitterURL::oauth), "https://api.twitter.com/");
}

TEST(HTTPMethods, RawValuesRoundTrip) {
    const char* names[] = {"OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "CONNECT"};
    // The enum values 0 to 7 follow the order of the names array. Parsing is case-sensitive and
    // unknown names give no value.
    for (int i = 0; i < 8; ++i) {
        auto method = static_cast<HTTPMethodType>(i);
        EXPECT_EQ(rawValue(method), names[i]);
        EXPECT_EQ(httpMethodFromRawValue(names[i]), method);
    }
    EXPECT_FALSE(httpMethodFromRawValue("get"));
    EXPECT_FALSE(httpMethodFromRawValue("PATCH"));
}

}  // namespace
}  // namespace qf
