#pragma once

// ImageLoader: fetches remote images (account avatars) through the URL
// session, keeps the fetched bytes in a cache keyed by the URL text (no
// limit; a hit decodes and rounds afresh), decodes with QImage and rounds the
// corners. It is the image interface the accounts facade gets in the
// application, and it knows the application's artwork by name.
//
// Threads: loadImage may be called from any thread; fetching, decoding and
// rounding happen on the session's own queue; completions run on the main
// queue, each exactly once.

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "accounts/image_loading.h"

namespace qf {

class URLSession;
class ImageFetchDelegate;

class ImageLoader final : public ImageLoading {
public:
    ImageLoader();
    ~ImageLoader() override;
    ImageLoader(const ImageLoader&) = delete;
    ImageLoader& operator=(const ImageLoader&) = delete;

    void loadImage(const std::string& url, double cornerRadius, Completion completion) override;
    ImagePtr namedImage(std::string_view name) override;

    // The cached bytes of url; null when none.
    std::shared_ptr<const std::string> cachedData(const std::string& url) const;

    struct Cache {
        mutable std::mutex mutex;
        std::unordered_map<std::string, std::shared_ptr<const std::string>> entries;
    };

private:
    std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
    std::shared_ptr<ImageFetchDelegate> delegate_;
    std::shared_ptr<URLSession> session_;
};

}  // namespace qf
