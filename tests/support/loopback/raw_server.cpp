/*
 * Provides scripted TCP servers on the loopback interface. RawServer binds a port at once and runs
 * an accept thread; each accepted socket is wrapped in a shared RawConnection and handed to the
 * user's handler on a thread of its own. RawConnection buffers received bytes, so readRequest can
 * parse pipelined requests one at a time. connections_ and handlers_ are shared between the accept
 * thread and the destructor under mutex_. RecordingRawServer layers request recording and scripted
 * answers on top. RefusingPort holds a bound port that never listens, and httpAnswer formats
 * response bytes.
 */
#include "support/loopback/raw_server.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qf::test {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Unlike a plain space trim, this also drops a trailing '\r'.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Calls f(name, value) for each header line of a request head.
template <typename F>
void forEachHeader(std::string_view head, F f) {
    // Begins after the first CRLF so that the request line is skipped. Stops at the first empty
    // line, where end == start, which is the blank line of the closing CRLF CRLF. Lines without a
    // colon are ignored.
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        if (end == std::string_view::npos || end == start) break;
        const std::string_view line = head.substr(start, end - start);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            f(line.substr(0, colon), trim(line.substr(colon + 1)));
        }
        pos = end;
    }
}

// Port 0 asks the kernel for an ephemeral port.
sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Binds a new TCP socket to 127.0.0.1 and an ephemeral port; returns fd and port.
std::pair<int, int> bindEphemeral() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("raw server: socket failed");
    sockaddr_in address = loopbackAddress(0);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        throw std::runtime_error("raw server: bind failed");
    }
    // Reads back the port the kernel chose for the bind to port 0.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    return {fd, ntohs(address.sin_port)};
}

}  // namespace

std::optional<std::string> RawRequest::header(std::string_view name) const {
    std::optional<std::string> found;
    forEachHeader(head, [&](std::string_view key, std::string_view value) {
        // Only the first matching line is kept; later duplicates are counted by headerCount but
        // never returned.
        if (!found && equalsIgnoringCase(key, name)) found = std::string(value);
    });
    return found;
}

std::size_t RawRequest::headerCount(std::string_view name) const {
    std::size_t count = 0;
    forEachHeader(head, [&](std::string_view key, std::string_view) {
        if (equalsIgnoringCase(key, name)) ++count;
    });
    return count;
}

RawConnection::~RawConnection() { close(); }

// Makes one recv of at most 16384 bytes. It reports false both at end of stream (0) and on error
// (negative), which includes the wake-up caused by shutdown().
bool RawConnection::fill() {
    char chunk[16384];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
}

std::optional<std::string> RawConnection::readUntil(std::string_view delimiter) {
    for (;;) {
        const std::size_t at = buffer_.find(delimiter);
        if (at != std::string::npos) {
            // Bytes past the delimiter stay in buffer_ for the next read, which is what lets
            // several pipelined requests be read one after another.
            std::string out = buffer_.substr(0, at + delimiter.size());
            buffer_.erase(0, at + delimiter.size());
            return out;
        }
        if (!fill()) return std::nullopt;
    }
}

std::optional<std::string> RawConnection::readExactly(std::size_t count) {
    while (buffer_.size() < count) {
        if (!fill()) return std::nullopt;
    }
    std::string out = buffer_.substr(0, count);
    buffer_.erase(0, count);
    return out;
}

std::optional<RawRequest> RawConnection::readRequest() {
    auto head = readUntil("\r\n\r\n");
    if (!head) return std::nullopt;
    RawRequest request;
    request.head = std::move(*head);
    // The method and target are the text before the first space and between the first two spaces.
    // Without two spaces, both stay empty.
    const std::size_t firstSpace = request.head.find(' ');
    const std::size_t secondSpace = request.head.find(' ', firstSpace + 1);
    if (firstSpace != std::string::npos && secondSpace != std::string::npos) {
        request.method = request.head.substr(0, firstSpace);
        request.target = request.head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    }
    // Chunked framing is checked first, so it wins over a Content-Length sent alongside it.
    const auto encoding = request.header("Transfer-Encoding");
    if (encoding && equalsIgnoringCase(*encoding, "chunked")) {
        for (;;) {
            auto sizeLine = readUntil("\r\n");
            if (!sizeLine) return std::nullopt;
            // Size lines, data CRLFs and trailers are all appended to body, so body keeps the
            // exact chunked bytes.
            request.body += *sizeLine;
            // The base-16 parse stops at the first non-hex character, so "1a;ext\r\n" gives 26. A
            // line with no leading hex digit makes std::stoul throw.
            const std::size_t size = std::stoul(*sizeLine, nullptr, 16);
            if (size == 0) {
                for (;;) {  // trailers, then the empty line
                    auto line = readUntil("\r\n");
                    if (!line) return std::nullopt;
                    request.body += *line;
                    if (*line == "\r\n") return request;
                }
            }
            // Adds 2 for the CRLF that closes each chunk's data. For example, size 5 reads
            // "hello\r\n".
            auto data = readExactly(size + 2);
            if (!data) return std::nullopt;
            request.body += *data;
        }
    } else if (const auto length = request.header("Content-Length")) {
        auto body = readExactly(std::stoul(*length));
        if (!body) return std::nullopt;
        request.body = std::move(*body);
    }
    // With neither framing header, the request has an empty body.
    return request;
}

bool RawConnection::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a gone peer into a failed send instead of SIGPIPE. Partial
        // writes are retried until every byte is out.
        const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void RawConnection::close() {
    // mutex_ and closed_ make close, reset and shutdown serialize and act on the fd at most once.
    // They can be reached from the handler thread and from the server's destructor.
    std::lock_guard lock(mutex_);
    if (!closed_) {
        closed_ = true;
        ::close(fd_);
    }
}

void RawConnection::reset() {
    std::lock_guard lock(mutex_);
    if (!closed_) {
        // A linger of on with zero seconds makes close() send RST and drop any unsent data.
        const linger hard{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        closed_ = true;
        ::close(fd_);
    }
}

void RawConnection::waitForClose() {
    // Discards everything the client sends until the read fails.
    while (fill()) {
        buffer_.clear();
    }
}

void RawConnection::shutdown() {
    std::lock_guard lock(mutex_);
    // Leaves the fd open for the handler that owns it, but wakes any recv blocked on it with end
    // of stream.
    if (!closed_) ::shutdown(fd_, SHUT_RDWR);
}

RawServer::RawServer(Handler handler) : handler_(std::move(handler)) {
    std::tie(listenFd_, port_) = bindEphemeral();
    // Backlog of 64. The accept thread starts only after listenFd_ and port_ are set.
    if (::listen(listenFd_, 64) != 0) {
        ::close(listenFd_);
        throw std::runtime_error("raw server: listen failed");
    }
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

RawServer::~RawServer() {
    // stopping_ is set before the shutdown that wakes accept4, so the accept loop sees it once
    // accept fails and returns.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::thread> handlers;
    {
        std::lock_guard lock(mutex_);
        for (auto& connection : connections_) connection->shutdown();
        // The thread list is swapped out under the lock and joined outside it, so handlers that
        // finish do not wait on the destructor.
        handlers.swap(handlers_);
    }
    for (auto& thread : handlers) thread.join();
}

void RawServer::acceptLoop() {
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            // Accept failures are retried while the server is not stopping.
            continue;
        }
        ++accepted_;
        auto connection = std::make_shared<RawConnection>(fd);
        std::lock_guard lock(mutex_);
        // A connection accepted in the window between stopping_ being set and the loop ending is
        // closed without a handler.
        if (stopping_) {
            connection->close();
            return;
        }
        connections_.push_back(connection);
        // The lambda holds its own shared_ptr, so the connection lives as long as its handler.
        handlers_.emplace_back([this, connection] { handler_(*connection); });
    }
}

std::string RawServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::string RawServer::url(std::string_view path) const { return baseURL() + std::string(path); }

RecordingRawServer::RecordingRawServer(Answer answer)
    : answer_(std::move(answer)), server_([this](RawConnection& connection) {
          while (auto request = connection.readRequest()) {
              {
                  std::lock_guard lock(mutex_);
                  requests_.push_back(*request);
              }
              if (!connection.send(answer_(*request))) return;
          }
      }) {}

std::vector<RawRequest> RecordingRawServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers can read it while handlers keep appending.
    return requests_;
}

// The socket is bound but listen is never called, so a connection to this port is refused.
RefusingPort::RefusingPort() { std::tie(fd_, port_) = bindEphemeral(); }

RefusingPort::~RefusingPort() { ::close(fd_); }

std::string RefusingPort::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::string httpAnswer(int status, std::string_view reason, const std::vector<std::string>& headers,
                       std::string_view body) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason) + "\r\n";
    bool framed = false;
    for (const auto& line : headers) {
        // The name is the text before the first ':'. For a line with no colon, find gives npos and
        // the whole line is compared.
        const std::string_view name = std::string_view(line).substr(0, line.find(':'));
        if (equalsIgnoringCase(name, "Transfer-Encoding") || equalsIgnoringCase(name, "Content-Length")) {
            framed = true;
        }
        out += line + "\r\n";
    }
    // Example: status 200, reason "OK", no headers, body "hi" gives "HTTP/1.1 200
    // OK\r\nContent-Length: 2\r\n\r\nhi".
    if (!framed) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

}  // namespace qf::test
