#pragma once

#include <QImage>

namespace qf {

// The image with its corners cut to radius (in points, so the image's
// device-pixel ratio applies); radius 0 or less gives the image itself.
QImage imageWithCornerRadius(const QImage& image, double radius);

}  // namespace qf
