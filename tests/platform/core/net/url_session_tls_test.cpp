// TLS: peers are always verified; the test authority is trusted only through
// QUILLFRAME_CA_FILE, and a certificate from any other authority is refused
// before a byte of the request leaves. A request begun over https stays on
// https: a redirect to plain http is refused before anything is sent there.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session_fixture.h"
#include "support/loopback/loopback_server.h"
#include "support/temp_home.h"

namespace qf::test {
namespace {

class TLSTest : public SessionTest {
protected:
    // An HTTPS server presenting certificates that counts what reaches it.
    std::unique_ptr<LoopbackServer> serve(const CertificateFiles& certificates) {
        auto server = std::make_unique<LoopbackServer>(LoopbackServer::Scheme::https, certificates);
        auto count = [this](const httplib::Request& request, httplib::Response& response) {
            ++handled;
            response.set_content("secure " + request.method + " " + request.body, "text/plain");
        };
        server->server().Get("/.*", count);
        server->server().Post("/.*", count);
        server->start();
        return server;
    }

    std::shared_ptr<URLSessionTask> post(const LoopbackServer& server) {
        URLRequest request(server.url("/secret"), "POST");
        request.httpBody = "password=hunter2";
        return run(request);
    }

    std::atomic<int> handled{0};
};

TEST_F(TLSTest, TheTestAuthorityIsTrustedThroughTheEnvironment) {
    ScopedTestAuthority trust;
    auto server = serve(TestPKI::trusted());
    for (int i = 0; i < 2; ++i) {
        auto task = post(*server);
        ASSERT_FALSE(delegate->completionError(task->taskIdentifier()))
            << delegate->completionError(task->taskIdentifier())->detail;
        EXPECT_EQ(delegate->response(task->taskIdentifier())->statusCode, 200);
        EXPECT_EQ(delegate->body(task->taskIdentifier()), "secure POST password=hunter2");
    }
    EXPECT_EQ(handled.load(), 2);
}

TEST_F(TLSTest, CertificatesNobodyTrustsAreRefusedBeforeSending) {
    struct Case {
        const char* name;
        bool trustTestAuthority;
        const CertificateFiles& certificates;
    };
    for (const Case& c : {Case{"authority of another", true, TestPKI::untrusted()},
                          Case{"test authority without the environment", false, TestPKI::trusted()}}) {
        SCOPED_TRACE(c.name);
        if (c.trustTestAuthority) TestPKI::trustTestAuthority();
        auto server = serve(c.certificates);
        auto task = post(*server);
        TestPKI::forgetTestAuthority();
        const auto error = delegate->completionError(task->taskIdentifier());
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, URLError::serverCertificateUntrusted) << error->detail;
        EXPECT_EQ(delegate->count(SessionEvent::Kind::response, task->taskIdentifier()), 0u);
        EXPECT_EQ(handled.load(), 0);
    }
}

TEST_F(TLSTest, AnUnreadableAuthorityFileIsATLSFailure) {
    auto server = serve(TestPKI::trusted());
    ::setenv("QUILLFRAME_CA_FILE", (TempHome::path() / "missing-ca.pem").c_str(), 1);
    auto task = post(*server);
    TestPKI::forgetTestAuthority();
    const auto error = delegate->completionError(task->taskIdentifier());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, URLError::secureConnectionFailed) << error->detail;
    EXPECT_EQ(handled.load(), 0);
}

TEST_F(TLSTest, ARequestBegunOverHTTPSIsNeverRedirectedToPlainHTTP) {
    ScopedTestAuthority trust;
    // Each server sends /to-plain/<status> on to the plain server's /secret
    // and /to-secure/<status> to the secure one's, and answers anything else,
    // counting what reaches it. The ports are known once both run.
    LoopbackServer plain;
    LoopbackServer secure(LoopbackServer::Scheme::https);
    std::atomic<int> plainPort{0};
    std::atomic<int> securePort{0};
    std::atomic<int> inClear{0};
    const auto serve = [&](LoopbackServer& server, std::atomic<int>& reached) {
        const auto answer = [&plainPort, &securePort, counter = &reached](const httplib::Request& request,
                                                                          httplib::Response& response) {
            // A thread of the server's.
            const std::string& path = request.path;
            if (path.starts_with("/to-plain/") || path.starts_with("/to-secure/")) {
                const bool toPlain = path.starts_with("/to-plain/");
                response.status = std::stoi(path.substr(path.rfind('/') + 1));
                response.set_header(
                    "Location", std::string(toPlain ? "http" : "https") + "://127.0.0.1:" +
                                    std::to_string((toPlain ? plainPort : securePort).load()) + "/secret");
                return;
            }
            ++*counter;
            response.set_content(request.method + " " + request.body, "text/plain");
        };
        server.server().Get("/.*", answer);
        server.server().Post("/.*", answer);
        server.start();
    };
    serve(plain, inClear);
    serve(secure, handled);
    plainPort = plain.port();
    securePort = secure.port();

    struct Case {
        std::string url;
        const char* method;
        // What the end answers, or none when the redirect is refused.
        std::optional<std::string> body;
    };
    const std::vector<Case> cases = {
        // The same POST, body and all, would go out in clear text.
        {secure.url("/to-plain/307"), "POST", std::nullopt},
        {secure.url("/to-plain/308"), "POST", std::nullopt},
        {secure.url("/to-plain/302"), "GET", std::nullopt},
        {secure.url("/to-plain/301"), "GET", std::nullopt},
        // From https to https, and from plain http to either, redirects are followed.
        {secure.url("/to-secure/307"), "POST", "POST password=hunter2"},
        {secure.url("/to-secure/302"), "GET", "GET "},
        {plain.url("/to-secure/307"), "POST", "POST password=hunter2"},
        {plain.url("/to-plain/307"), "POST", "POST password=hunter2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        inClear = 0;
        handled = 0;
        URLRequest request(c.url, c.method);
        if (std::string_view(c.method) == "POST") request.httpBody = "password=hunter2";
        auto task = run(request);
        const auto error = delegate->completionError(task->taskIdentifier());
        if (c.body) {
            ASSERT_FALSE(error) << error->detail;
            EXPECT_EQ(delegate->body(task->taskIdentifier()), *c.body);
            EXPECT_EQ(inClear.load() + handled.load(), 1);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, URLError::secureConnectionRequired) << error->detail;
        EXPECT_EQ(error->failingURL, c.url);
        EXPECT_NE(error->detail.find(plain.url("/secret")), std::string::npos) << error->detail;
        EXPECT_EQ(delegate->count(SessionEvent::Kind::response, task->taskIdentifier()), 0u);
        EXPECT_EQ(inClear.load(), 0);
        EXPECT_EQ(handled.load(), 0);
    }
}

}  // namespace
}  // namespace qf::test
