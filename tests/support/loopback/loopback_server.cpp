#include "support/loopback/loopback_server.h"

#include <chrono>
#include <stdexcept>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace qf::test {
namespace {

constexpr std::size_t kWorkers = 96;
constexpr int kBacklog = 256;

}  // namespace

LoopbackServer::LoopbackServer(Scheme scheme, const CertificateFiles& certificates) : scheme_(scheme) {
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
    // Each kept-alive connection holds a worker, so many clients at once need
    // many workers. httplib owns (and deletes) the pool it is handed.
    // A worker leaves a kept-alive connection only when its idle time runs out,
    // and stop() waits for the workers: keep that wait short.
    server_->set_keep_alive_timeout(1);
    // httplib listens with a backlog of 5; many clients connecting at once would
    // see dropped connections and retry only after a second or more. Note the
    // listening socket so that start() can widen the backlog.
    server_->set_socket_options([this](socket_t socket) {
        const int on = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Accepted connections inherit this: no Nagle delay between an
        // answer's header and body writes.
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        listenSocket_ = socket;
    });
    server_->new_task_queue = [] { return std::make_unique<httplib::ThreadPool>(kWorkers).release(); };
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
    if (listenSocket_ >= 0) {
        ::listen(listenSocket_, kBacklog);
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
    return std::string(scheme_ == Scheme::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string LoopbackServer::url(std::string_view path) const { return baseURL() + std::string(path); }

}  // namespace qf::test
