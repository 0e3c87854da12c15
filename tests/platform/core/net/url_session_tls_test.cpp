// TLS: peers are always verified; the test authority is trusted only through
// QUILLFRAME_CA_FILE, and a certificate from any other authority is refused
// before a byte of the request leaves.

#include <gtest/gtest.h>

#include <atomic>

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

}  // namespace
}  // namespace qf::test
