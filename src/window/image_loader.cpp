/*
 * Loads images for the accounts facade. loadImage first tries the shared byte cache and, on a hit
 * that decodes, delivers at once. Otherwise it starts a data task, and ImageFetchDelegate collects
 * that task's bytes by task identifier under its own mutex. On completion the delegate decodes and
 * rounds the bytes, caches them only when they decoded, and posts the image or null to the main
 * queue. namedImage wraps built-in artwork instead.
 */
#include "window/image_loader.h"

#include <QImage>

#include <map>
#include <utility>

#include "platform/core/dispatch.h"
#include "platform/core/net/url_session.h"
#include "window/artwork.h"
#include "window/image_extensions.h"

namespace qf {
namespace {

void deliver(const ImageLoading::Completion& completion, ImagePtr image, const std::string& url) {
    // The block captures by value, so the completion and URL stay alive until the main queue runs
    // it, whichever thread called.
    DispatchQueue::main()->async([completion, image = std::move(image), url] {
        if (completion) completion(image, url);
    });
}

// The decoded, rounded image of data; null when data is not an image.
ImagePtr decode(const std::string& data, double cornerRadius) {
    QImage image;
    // A failed decode returns null, so callers treat it as no image.
    if (!image.loadFromData(reinterpret_cast<const uchar*>(data.data()), static_cast<int>(data.size()))) {
        return nullptr;
    }
    return std::make_shared<QtImage>(imageWithCornerRadius(image, cornerRadius));
}

}  // namespace

// Collects each fetch's bytes and finishes it. Runs on the session's queue.
class ImageFetchDelegate final : public URLSessionDelegate {
public:
    // The delegate shares the loader's cache, so bytes it stores are what cachedData finds.
    explicit ImageFetchDelegate(std::shared_ptr<ImageLoader::Cache> cache) : cache_(std::move(cache)) {}

    struct Fetch {
        std::string url;
        double cornerRadius = 0;
        ImageLoading::Completion completion;
        std::string data;
    };

    // This must run before the task resumes. Data or a completion for an unknown identifier is
    // dropped, and its completion never runs.
    void add(std::uint64_t task, Fetch fetch) {
        std::lock_guard lock(mutex_);
        fetches_[task] = std::move(fetch);
    }

    void didReceiveData(URLSession&, URLSessionTask& task, std::string_view data) override {
        std::lock_guard lock(mutex_);
        if (auto found = fetches_.find(task.taskIdentifier()); found != fetches_.end()) {
            found->second.data.append(data);
        }
    }

    // The entry is taken out under the lock and decoded after the lock is released, so slow
    // decoding does not hold up other fetches' data.
    void didComplete(URLSession&, URLSessionTask& task, const std::optional<URLError>& error) override {
        Fetch fetch;
        {
            std::lock_guard lock(mutex_);
            auto found = fetches_.find(task.taskIdentifier());
            if (found == fetches_.end()) return;
            fetch = std::move(found->second);
            fetches_.erase(found);
        }
        ImagePtr image;
        // An error or an empty body skips decoding, but the completion still runs, with null.
        if (!error && !fetch.data.empty()) {
            image = decode(fetch.data, fetch.cornerRadius);
            if (image) {
                std::lock_guard lock(cache_->mutex);
                // Only bytes that decoded are cached, so a bad response is fetched again next
                // time. A later fetch of the same URL overwrites the entry.
                cache_->entries[fetch.url] = std::make_shared<const std::string>(std::move(fetch.data));
            }
        }
        deliver(fetch.completion, std::move(image), fetch.url);
    }

private:
    std::shared_ptr<ImageLoader::Cache> cache_;
    std::mutex mutex_;
    std::map<std::uint64_t, Fetch> fetches_;
};

// cache_ is declared before delegate_, so it already exists when the delegate copies it.
ImageLoader::ImageLoader()
    : delegate_(std::make_shared<ImageFetchDelegate>(cache_)),
      session_(URLSession::make(URLSessionConfiguration::defaultConfiguration(), delegate_)) {}

ImageLoader::~ImageLoader() {
    // Running fetches end cancelled and still deliver their one completion.
    session_->invalidateAndCancel();
}

// A cached entry that fails to decode falls through to a fresh fetch. The radius is applied on
// each call, so one cached entry can serve several radii. A URL already in flight still gets a
// task of its own.
void ImageLoader::loadImage(const std::string& url, double cornerRadius, Completion completion) {
    if (auto data = cachedData(url)) {
        if (auto image = decode(*data, cornerRadius)) {
            deliver(completion, std::move(image), url);
            return;
        }
    }
    auto task = session_->dataTask(URLRequest(url));
    delegate_->add(task->taskIdentifier(), {url, cornerRadius, std::move(completion), {}});
    task->resume();
}

// Returns null when the artwork has no picture of that name.
ImagePtr ImageLoader::namedImage(std::string_view name) {
    QIcon drawing = artwork::icon(name);
    if (drawing.isNull()) return nullptr;
    return std::make_shared<QtImage>(std::move(drawing));
}

// Returns the shared bytes rather than a copy; the cache holds them as const.
std::shared_ptr<const std::string> ImageLoader::cachedData(const std::string& url) const {
    std::lock_guard lock(cache_->mutex);
    auto found = cache_->entries.find(url);
    return found == cache_->entries.end() ? nullptr : found->second;
}

}  // namespace qf
