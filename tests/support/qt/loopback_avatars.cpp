/*
 * Serves one-colour square PNG avatars from a loopback server and loads them as images for the
 * code under test. Each request for "/<name>/profile_image" is counted and may block while that
 * name is held, until release() or destruction wakes it. The server threads and callers share
 * mutex_, held_, requests_ and stopping_. loadImage rewrites service addresses to the loopback
 * server, decodes the reply on the main queue and passes it through the wrap function.
 */
#include "support/qt/loopback_avatars.h"

#include <QBuffer>
#include <QPixmap>

#include "api/core/http_request.h"

namespace qf::test {
namespace {

constexpr std::string_view servicePrefix = "https://twitter.com";

QByteArray png(const QColor& colour) {
    QImage image(73, 73, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace

QColor centreColour(const QIcon& icon, QSize size) {
    const QImage image = icon.pixmap(size).toImage();
    // A null image gives an invalid QColor; otherwise it samples the pixel at half the width and
    // half the height.
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

LoopbackAvatars::LoopbackAvatars(Wrap wrap) : wrap_(std::move(wrap)) {
    server_.server().Get(R"(/([^/]+)/profile_image)",
                         [this](const httplib::Request& request, httplib::Response& response) {
                             const std::string name = request.matches[1];
                             {
                                 std::unique_lock lock(mutex_);
                                 // The count goes up before any wait, so requests() already sees a
                                 // request that is still being held.
                                 ++requests_[name];
                                 // wait drops the lock while blocked and rechecks the predicate on
                                 // each wake; setting stopping_ frees every held request at once.
                                 released_.wait(lock, [&] { return stopping_ || !held_.contains(name); });
                             }
                             // Encoding happens outside the lock, so held requests do not
                             // serialise other answers.
                             const QByteArray bytes = png(colourOf(name));
                             response.set_content(bytes.toStdString(), "image/png");
                         });
    server_.start();
}

LoopbackAvatars::~LoopbackAvatars() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ is set under the lock before notifying, so a handler about to wait cannot miss
        // it.
        stopping_ = true;
    }
    released_.notify_all();
    // Held handlers are woken first, so none is still waiting on a release when the server stops.
    server_.stop();
}

QColor LoopbackAvatars::colourOf(const std::string& screenName) {
    // Nothing to destroy at exit: a server thread may still answer then.
    struct Colour {
        std::string_view name;
        int red, green, blue;
    };
    static constexpr Colour colours[] = {
        {"alice", 220, 40, 40}, {"bob", 30, 160, 60}, {"carol", 40, 70, 220}};
    for (const Colour& colour : colours) {
        if (colour.name == screenName) return {colour.red, colour.green, colour.blue};
    }
    // Any screen name that is not in the table gets one mid grey.
    return {128, 128, 128};
}

void LoopbackAvatars::hold(const std::string& screenName) {
    std::lock_guard lock(mutex_);
    held_.insert(screenName);
}

void LoopbackAvatars::release(const std::string& screenName) {
    {
        std::lock_guard lock(mutex_);
        held_.erase(screenName);
    }
    // Notifying after unlocking is enough: waiters recheck held_ under the lock.
    released_.notify_all();
}

int LoopbackAvatars::requests(const std::string& screenName) const {
    std::lock_guard lock(mutex_);
    const auto found = requests_.find(screenName);
    // find rather than operator[] keeps this const and leaves unknown names out of the map; they
    // read as 0.
    return found == requests_.end() ? 0 : found->second;
}

void LoopbackAvatars::loadImage(const std::string& url, double, Completion completion) {
    // Any thread. The service's address becomes the loopback server's.
    std::string local = url;
    // Only the prefix is swapped and the path is kept, so prefix + "/x/profile_image" becomes
    // baseURL() + "/x/profile_image". Other URLs pass through unchanged.
    if (local.starts_with(servicePrefix)) local = server_.baseURL() + local.substr(servicePrefix.size());
    auto request = HTTPRequest::make(local, HTTPMethodType::GET);
    // completion gets the caller's url, not the rewritten one. The shared counter is copied in, so
    // a late delivery still has something to count into.
    auto deliver = [completion, url, count = deliveredCount_](ImagePtr image) {
        // Main queue.
        ++*count;
        completion(std::move(image), url);
    };
    request->startWith(
        nullptr,
        [deliver, wrap = wrap_](const std::string& body, const HTTPURLResponse&) {
            // Main queue.
            QImage image;
            image.loadFromData(QByteArray::fromStdString(body), "PNG");
            // A body that does not decode as PNG delivers null, as a request error does, so every
            // ended load is counted once.
            deliver(image.isNull() ? nullptr : wrap(std::move(image)));
        },
        [deliver](const RequestError&) { deliver(nullptr); });  // main queue
}

}  // namespace qf::test
