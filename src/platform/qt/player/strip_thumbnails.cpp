/*
 * Keeps the strip's pictures sorted by time as the thumbnail generator delivers them on the main
 * queue, and tiles them across the track by nearest time. request swaps the generator but keeps
 * the pictures already in; clear drops both.
 */
#include "platform/qt/player/strip_thumbnails.h"

#include <QPainter>

#include <algorithm>
#include <cstring>

#include "platform/core/dispatch.h"
#include "video/media/thumbnail_generator.h"

namespace qf {
namespace {

constexpr std::int32_t kTimescale = 1'000'000;

// Copies row by row, as the image's scan lines may be padded past the thumbnail's packed width*4
// bytes.
QImage imageOf(const media::Thumbnail& thumbnail, qreal devicePixelRatio) {
    QImage image(thumbnail.width, thumbnail.height, QImage::Format_RGBX8888);
    const auto rowBytes = static_cast<std::size_t>(thumbnail.width) * 4;
    for (int y = 0; y < thumbnail.height; ++y) {
        std::memcpy(image.scanLine(y), thumbnail.rgba->data() + rowBytes * static_cast<std::size_t>(y),
                    rowBytes);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace

StripThumbnails::StripThumbnails(std::function<void()> changed) : changed_(std::move(changed)) {}

StripThumbnails::~StripThumbnails() = default;

void StripThumbnails::request(const std::filesystem::path& movie, double duration, int places, int height,
                              qreal devicePixelRatio) {
    // Dropping the old generator first cancels its work and its queued deliveries.
    generator_.reset();
    requested_ = true;
    complete_ = false;
    generator_ = media::ThumbnailGenerator::start(
        movie, timesFor(duration, places), height, DispatchQueue::main(),
        [this, devicePixelRatio](const media::Thumbnail& thumbnail) {
            // Main queue; the generator goes with this object, and with it
            // every delivery still queued.
            const double seconds = thumbnail.time.seconds();
            // Several times can yield the same key frame; the sorted search finds both the slot
            // that keeps the order and any such duplicate.
            const auto at = std::lower_bound(pictures_.begin(), pictures_.end(), seconds,
                                             [](const Picture& p, double s) { return p.seconds < s; });
            if (at != pictures_.end() && at->seconds == seconds) return;  // a key frame shown already
            pictures_.insert(at, Picture{seconds, imageOf(thumbnail, devicePixelRatio)});
            changed_();
        },
        [this](const std::optional<media::MediaError>&) {
            // Main queue. A movie the player shows has pictures; should some
            // fail, the strip shows the others.
            complete_ = true;
            changed_();
        });
}

// Each time is the middle of its place: a duration of 10 with 4 places gives 1.25, 3.75, 6.25 and
// 8.75 s.
std::vector<media::MediaTime> StripThumbnails::timesFor(double duration, int places) {
    std::vector<media::MediaTime> times;
    times.reserve(static_cast<std::size_t>(std::max(0, places)));
    for (int place = 0; place < places; ++place) {
        times.push_back(media::MediaTime::makeWithSeconds((place + 0.5) * duration / places, kTimescale));
    }
    return times;
}

void StripThumbnails::clear() {
    generator_.reset();
    pictures_.clear();
    requested_ = false;
    complete_ = false;
}

// Needs at least one picture, as paint ensures; a time past either end takes that end's picture,
// and an exact tie takes the earlier one.
const StripThumbnails::Picture& StripThumbnails::nearest(double seconds) const {
    const auto after = std::lower_bound(pictures_.begin(), pictures_.end(), seconds,
                                        [](const Picture& p, double s) { return p.seconds < s; });
    if (after == pictures_.begin()) return *after;
    if (after == pictures_.end()) return pictures_.back();
    const auto before = std::prev(after);
    return seconds - before->seconds <= after->seconds - seconds ? *before : *after;
}

void StripThumbnails::paint(QPainter& painter, const QRectF& area, double duration) const {
    if (pictures_.empty() || duration <= 0 || area.width() <= 0) return;
    const QImage& sample = pictures_.front().image;
    // Places take the pictures' aspect ratio at the track's height: 160x90 pictures on a 40-high
    // track give places 71.1 wide.
    const double placeWidth = area.height() * sample.width() / std::max(1, sample.height());
    if (placeWidth <= 0) return;
    painter.save();
    painter.setClipRect(area);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (double x = area.left(); x < area.right(); x += placeWidth) {
        // Capped at 1 for a clipped last place; on a 400-wide track of 100 s, the first place's
        // middle, 35.6 in, shows the picture nearest 8.9 s.
        const double middle = std::min(1.0, (x + placeWidth / 2 - area.left()) / area.width());
        painter.drawImage(QRectF(x, area.top(), placeWidth, area.height()), nearest(middle * duration).image);
    }
    painter.restore();
}

}  // namespace qf
