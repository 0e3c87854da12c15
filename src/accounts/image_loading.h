#pragma once

// How the accounts facade reaches the interface's image loader without
// depending on the interface toolkit: the window layer installs an
// implementation that fetches, caches and rounds images, and knows the
// application's image resources.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace qf {

// An image as the interface layer holds it; opaque here.
class Image {
public:
    virtual ~Image() = default;
};

using ImagePtr = std::shared_ptr<const Image>;

class ImageLoading {
public:
    virtual ~ImageLoading() = default;

    // Fetches the image at url and rounds its corners by cornerRadius (points;
    // 0 or less for none). completion runs exactly once, on the main queue,
    // with the image (null when there is none) and the same url. May be called
    // from any thread.
    using Completion = std::function<void(ImagePtr image, const std::string& url)>;
    virtual void loadImage(const std::string& url, double cornerRadius, Completion completion) = 0;

    // The image of that name among the application's resources; null when none.
    virtual ImagePtr namedImage(std::string_view name) = 0;
};

}  // namespace qf
