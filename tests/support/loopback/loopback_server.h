#pragma once

// An HTTP or HTTPS server on 127.0.0.1 and an ephemeral port, on cpp-httplib.
// Register routes on server() before start(); handlers run on the server's
// worker threads. The destructor stops the server and waits for it.

#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <httplib.h>

#include "support/loopback/test_pki.h"

namespace qf::test {

class LoopbackServer {
public:
    enum class Scheme { http, https };

    // An HTTPS server presents certificates' server certificate (by default the
    // trusted test authority's).
    explicit LoopbackServer(Scheme scheme = Scheme::http,
                            const CertificateFiles& certificates = TestPKI::trusted());
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    httplib::Server& server() { return *server_; }

    // Binds and starts serving; connections are accepted once this returns.
    void start();
    void stop();

    int port() const { return port_; }
    Scheme scheme() const { return scheme_; }
    // "http://127.0.0.1:<port>" (or https), without a trailing slash.
    std::string baseURL() const;
    // baseURL() + path; path starts with "/".
    std::string url(std::string_view path) const;

private:
    Scheme scheme_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = -1;
    int listenSocket_ = -1;
};

}  // namespace qf::test
