#pragma once

// An update feed on a loopback server, answering "/appcast.xml" with what the
// test last set, and the appcast text the packager would publish.

#include <atomic>
#include <mutex>
#include <string>

#include "support/loopback/loopback_server.h"

namespace qf::test {

inline std::string appcastItem(const std::string& version, const std::string& link) {
    return "<item><title>Quillframe " + version + "</title><link>" + link +
           "</link><sparkle:shortVersionString>" + version +
           "</sparkle:shortVersionString><pubDate>Mon, 01 Jan 2024 10:00:00 +0000</pubDate></item>";
}

inline std::string appcast(const std::string& items) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Quillframe</title>" +
           items + "</channel></rss>";
}

class UpdateFeedServer {
public:
    UpdateFeedServer() {
        server.server().Get("/appcast.xml", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            std::lock_guard lock(mutex_);
            response.status = status_;
            response.set_content(body_, "application/rss+xml");
        });
        server.start();
    }
    // The server's threads stop before what its handler reads goes.
    ~UpdateFeedServer() { server.stop(); }
    UpdateFeedServer(const UpdateFeedServer&) = delete;
    UpdateFeedServer& operator=(const UpdateFeedServer&) = delete;

    void answer(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
    }
    std::string url() const { return server.url("/appcast.xml"); }

    LoopbackServer server;
    std::atomic<int> requests{0};

private:
    std::mutex mutex_;
    int status_ = 200;
    std::string body_;
};

}  // namespace qf::test
