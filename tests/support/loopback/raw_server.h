#pragma once

// A scripted TCP server on 127.0.0.1 and an ephemeral port, for tests that
// need the exact bytes of a request or an answer that no well-behaved server
// gives (a silent server, an abrupt close, hand-written chunking, 1xx answers).
// Each accepted connection runs the handler on a thread of its own.

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qf::test {

// One request as read from the wire.
struct RawRequest {
    std::string head;  // request line and header lines, up to and including CRLF CRLF
    std::string body;  // the body bytes as sent (chunked framing included when chunked)
    std::string method;
    std::string target;
    // The first value of a header field, by case-insensitive name.
    std::optional<std::string> header(std::string_view name) const;
    // How many header lines carry this name.
    std::size_t headerCount(std::string_view name) const;
    // head + body: every byte of the request.
    std::string raw() const { return head + body; }
};

class RawConnection {
public:
    explicit RawConnection(int fd) : fd_(fd) {}
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Reads one request (body by Content-Length or chunked framing). Absent when
    // the client closed or reset the connection first.
    std::optional<RawRequest> readRequest();
    // Sends bytes; false when the connection is gone.
    bool send(std::string_view bytes) const;
    // Closes in order (FIN).
    void close();
    // Closes abruptly (RST).
    void reset();
    // Blocks until the client closes the connection or the server stops.
    void waitForClose();
    // Ends every blocking call (used when the server stops).
    void shutdown();

private:
    bool fill();  // reads more into buffer_; false at end of stream
    std::optional<std::string> readUntil(std::string_view delimiter);
    std::optional<std::string> readExactly(std::size_t count);

    int fd_;
    std::string buffer_;
    std::mutex mutex_;
    bool closed_ = false;
};

class RawServer {
public:
    using Handler = std::function<void(RawConnection&)>;

    // Listens at once; the handler runs once per accepted connection.
    explicit RawServer(Handler handler);
    // Stops accepting, ends every connection and waits for the handlers.
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    int port() const { return port_; }
    std::string baseURL() const;
    std::string url(std::string_view path) const;
    std::size_t connectionCount() const { return accepted_.load(); }

private:
    void acceptLoop();

    Handler handler_;
    int listenFd_ = -1;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<std::size_t> accepted_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::shared_ptr<RawConnection>> connections_;
    std::vector<std::thread> handlers_;
};

// A raw server that answers every request of every connection with what answer
// returns for it, and records the requests as they arrived.
class RecordingRawServer {
public:
    using Answer = std::function<std::string(const RawRequest&)>;

    explicit RecordingRawServer(Answer answer);

    std::vector<RawRequest> requests() const;
    const RawServer& raw() const { return server_; }
    std::string url(std::string_view path) const { return server_.url(path); }

private:
    Answer answer_;
    mutable std::mutex mutex_;
    std::vector<RawRequest> requests_;
    RawServer server_;  // last: stopped before the members its handlers use go
};

// A loopback port that refuses connections: bound, never listening, kept for
// the object's lifetime so that nothing else takes it.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }
    std::string url(std::string_view path) const;

private:
    int fd_ = -1;
    int port_ = -1;
};

// Renders an HTTP/1.1 answer: status line, the given header lines (each
// "Name: value") and the body; adds Content-Length unless a header line names
// Transfer-Encoding or Content-Length.
std::string httpAnswer(int status, std::string_view reason, const std::vector<std::string>& headers,
                       std::string_view body);

}  // namespace qf::test
