#pragma once

// The application's artwork: SVG drawings compiled in as Qt resources under
// ":/artwork/<name>.svg", crisp at any size and device-pixel ratio. Also the
// image type the window layer hands to the accounts facade.

#include <QIcon>
#include <QImage>
#include <QString>

#include <string_view>
#include <variant>

#include "accounts/image_loading.h"

namespace qf {

namespace artwork {

QString resourcePath(std::string_view name);
// The drawing of that name; a null icon when there is none.
QIcon icon(std::string_view name);

}  // namespace artwork

// An image of the window layer: a decoded bitmap (as fetched) or a drawing.
class QtImage final : public Image {
public:
    explicit QtImage(QImage bitmap) : content_(std::move(bitmap)) {}
    explicit QtImage(QIcon drawing) : content_(std::move(drawing)) {}

    // For buttons and labels; GUI thread only.
    QIcon icon() const;
    // The bitmap, when this image is one.
    const QImage* bitmap() const { return std::get_if<QImage>(&content_); }

private:
    std::variant<QImage, QIcon> content_;
};

// The icon of an image the accounts facade handed over; null for none.
QIcon iconOf(const ImagePtr& image);

}  // namespace qf
