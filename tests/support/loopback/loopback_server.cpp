#include "support/loopback/loopback_server.h"

#include <chrono>
#include <stdexcept>

namespace qf::test {

LoopbackServer::LoopbackServer(Scheme scheme, const CertificateFiles& certificates)
    : scheme_(scheme) {
    if (scheme == Scheme::https) {
        auto tls = std::make_unique<httplib::SSLServer>(certificates.serverCertificate.c_str(),
                                                        certificates.serverKey.c_str());
        if (!tls->is_valid()) {
            throw std::runtime_error("loopback server: cannot load the test certificate");
        }
        server_ = std::move(tls);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
}

LoopbackServer::~LoopbackServer() { stop(); }

void LoopbackServer::start() {
    if (thread_.joinable()) {
        return;
    }
    // Answers go out at once: without it, a response whose header and body
    // are written separately waits for the client's delayed ACK (about 40 ms).
    server_->set_tcp_nodelay(true);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("loopback server: cannot bind to 127.0.0.1");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    // stop() only takes effect once the server runs; httplib offers no wait.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void LoopbackServer::stop() {
    if (!thread_.joinable()) {
        return;
    }
    server_->stop();
    thread_.join();
}

std::string LoopbackServer::baseURL() const {
    return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" +
           std::to_string(port_);
}

std::string LoopbackServer::url(std::string_view path) const {
    return baseURL() + std::string(path);
}

}  // namespace qf::test
