/*
 * Tests ImageLoader against a loopback HTTP server that serves a PNG, an HTML page and a 404,
 * counting the requests for each path. load() starts one load and runs the Qt event loop until its
 * completion has run, then checks that it ran exactly once and never before loadImage returned; it
 * also records the image, the URL and the thread it ran on. The tests check corner rounding and
 * the cache, failures that deliver no image and cache nothing, loads started from a background
 * queue, and lookup of named artwork.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/dispatch.h"
#include "support/loopback/loopback_server.h"
#include "support/qt/event_loop.h"
#include "window/artwork.h"
#include "window/image_loader.h"

namespace qf {
namespace {

// Encodes a solid image in memory as PNG bytes for a response body; /avatar.png serves a 32×32
// blue one.
std::string pngOf(QColor colour, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class ImageLoaderTest : public ::testing::Test {
protected:
    ImageLoaderTest() {
        for (const char* path : {"/avatar.png", "/page", "/missing.png"}) requests[path] = 0;
        // The handlers use at(), which throws on an absent key and never inserts, so the map's
        // shape stays fixed while the server threads count.
        server.server().Get("/avatar.png", [this](const httplib::Request&, httplib::Response& response) {
            ++requests.at("/avatar.png");
            response.set_content(pngOf(Qt::blue, {32, 32}), "image/png");
        });
        server.server().Get("/page", [this](const httplib::Request&, httplib::Response& response) {
            ++requests.at("/page");
            response.set_content("<html>not an image</html>", "text/html");
        });
        server.server().Get("/missing.png", [this](const httplib::Request&, httplib::Response& response) {
            ++requests.at("/missing.png");
            response.status = 404;
        });
        server.start();
    }

    struct Result {
        ImagePtr image;
        std::string url;
        bool onMainThread = false;
        int calls = 0;
    };

    // Loads url and waits for its one completion.
    Result load(const std::string& url, double radius) {
        // The completion holds a shared copy of the result, so it stays valid even if the
        // completion runs after load() has returned.
        auto result = std::make_shared<Result>();
        loader.loadImage(url, radius, [result](ImagePtr image, const std::string& delivered) {
            result->image = std::move(image);
            result->url = delivered;
            result->onMainThread = isMainThread();
            ++result->calls;
        });
        EXPECT_EQ(result->calls, 0);  // never before loadImage returns
        EXPECT_TRUE(test::processEventsUntil([&] { return result->calls > 0; }));
        // One more pass of pending events gives a second, unwanted completion the chance to run,
        // so the count check can catch it.
        test::processPendingEvents();
        EXPECT_EQ(result->calls, 1);
        return *result;
    }

    // Counted on the server's threads; every path is in the map before the
    // server starts, so that nothing is inserted while the test reads it, and
    // the map outlives the server.
    std::map<std::string, std::atomic<int>> requests;
    test::LoopbackServer server;
    ImageLoader loader;
};

// Returns a static null image when the pointer holds no QtImage or no bitmap, so callers can
// compare sizes and pixels without checks.
const QImage& bitmapOf(const ImagePtr& image) {
    const auto* qtImage = dynamic_cast<const QtImage*>(image.get());
    static const QImage none;
    return qtImage && qtImage->bitmap() ? *qtImage->bitmap() : none;
}

// Radius 8 turns the corner pixel transparent and leaves the centre blue; the second load, with
// radius 0, comes from the cache with an opaque blue corner, so rounding is applied on each load
// rather than stored.
TEST_F(ImageLoaderTest, FetchesRoundsAndCaches) {
    const std::string url = server.url("/avatar.png");
    const Result first = load(url, 8);
    ASSERT_TRUE(first.image);
    EXPECT_EQ(first.url, url);
    EXPECT_TRUE(first.onMainThread);
    const QImage& bitmap = bitmapOf(first.image);
    EXPECT_EQ(bitmap.size(), QSize(32, 32));
    EXPECT_EQ(qAlpha(bitmap.pixel(0, 0)), 0);  // rounded
    EXPECT_EQ(bitmap.pixel(16, 16), QColor(Qt::blue).rgba());
    EXPECT_EQ(requests.at("/avatar.png"), 1);
    ASSERT_TRUE(loader.cachedData(url));

    // A hit: no request, still delivered later on the main queue, rounded afresh.
    const Result second = load(url, 0);
    ASSERT_TRUE(second.image);
    EXPECT_TRUE(second.onMainThread);
    EXPECT_EQ(requests.at("/avatar.png"), 1);
    EXPECT_EQ(bitmapOf(second.image).pixel(0, 0), QColor(Qt::blue).rgba());
}

TEST_F(ImageLoaderTest, FailuresDeliverNoImageAndCacheNothing) {
    // The page fails to decode and the 404 carries no body; both deliver a null image, and the
    // second load requests the path again.
    for (const std::string path : {"/page", "/missing.png"}) {
        SCOPED_TRACE(path);
        const std::string url = server.url(path);
        EXPECT_FALSE(load(url, 4).image);
        EXPECT_FALSE(load(url, 4).image);
        EXPECT_EQ(requests.at(path), 2);  // fetched again: nothing was kept
        EXPECT_FALSE(loader.cachedData(url));
    }
    // Nobody listens there.
    EXPECT_FALSE(load("http://127.0.0.1:1/avatar.png", 4).image);
    EXPECT_FALSE(load("not a url", 4).image);
}

TEST_F(ImageLoaderTest, LoadsFromAnyThread) {
    const std::string url = server.url("/avatar.png");
    auto delivered = std::make_shared<std::atomic<int>>(0);
    auto onMain = std::make_shared<std::atomic<bool>>(true);
    // loadImage is called from a global queue thread; onMain starts true and is cleared if any
    // delivery is off the main thread or has no image.
    DispatchQueue::global()->async([this, url, delivered, onMain] {
        loader.loadImage(url, 0, [delivered, onMain](const ImagePtr& image, const std::string&) {
            if (!isMainThread() || !image) *onMain = false;
            ++*delivered;
        });
    });
    EXPECT_TRUE(test::processEventsUntil([&] { return *delivered == 1; }));
    EXPECT_TRUE(*onMain);
}

TEST_F(ImageLoaderTest, NamesTheApplicationsArtwork) {
    // namedImage finds built-in artwork by name and returns null for an unknown name; the loop
    // checks that every picture name in the list has an icon.
    const ImagePtr placeholder = loader.namedImage("bt-user-ok");
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(iconOf(placeholder).isNull());
    EXPECT_FALSE(loader.namedImage("no-such-artwork"));
    for (const char* name :
         {"bt-publish", "bt-publish-filled", "bt-publish-click", "bt-publish-filled-click", "bt-stop",
          "bt-stop-filled", "bt-stop-click", "bt-stop-filled-click", "bt-audio-on", "bt-audio-off",
          "bt-audio-on-click", "bt-audio-off-click", "bt-user", "bt-user-ok", "dropzone", "alert"}) {
        EXPECT_FALSE(artwork::icon(name).isNull()) << name;
    }
}

}  // namespace
}  // namespace qf
