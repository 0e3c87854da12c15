#pragma once

// The movie's pictures along the trimming strip, from the media layer's
// thumbnail generator: at the track's height in device pixels, at the times
// of the places along the track, each the key frame at or before its time.
// Each place of the track shows the picture nearest its time, so that the
// track may change its width freely, and asking for more places keeps the
// pictures there are. Clearing (a new movie, or none) cancels the pictures
// still being made.
//
// Threads: main thread only; the pictures arrive on the main queue.

#include <QImage>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "video/media/media_time.h"

class QPainter;
class QRectF;

namespace qf {

namespace media {
class ThumbnailGenerator;
}

class StripThumbnails {
public:
    // changed runs when a picture arrives and when all have (main queue).
    explicit StripThumbnails(std::function<void()> changed);
    ~StripThumbnails();
    StripThumbnails(const StripThumbnails&) = delete;
    StripThumbnails& operator=(const StripThumbnails&) = delete;

    // Asks for the pictures of a movie of duration seconds, for places
    // places along the track, height device pixels high, drawn at
    // devicePixelRatio. The pictures in so far stay; those of an earlier
    // request still being made are cancelled.
    void request(const std::filesystem::path& movie, double duration, int places, int height,
                 qreal devicePixelRatio);
    // Forgets the pictures and cancels the work.
    void clear();

    // The times asked for: the middles of places places along a movie of
    // duration seconds.
    static std::vector<media::MediaTime> timesFor(double duration, int places);

    bool requested() const { return requested_; }
    // Whether every picture of the last request has arrived (or failed).
    bool complete() const { return complete_; }
    // The distinct pictures that have arrived.
    std::size_t count() const { return pictures_.size(); }

    // Fills area (the track of a movie of duration seconds) from its left
    // with places as wide as the pictures, each showing the picture nearest
    // the time at its middle; nothing before the first picture arrives.
    void paint(QPainter& painter, const QRectF& area, double duration) const;

private:
    struct Picture {
        double seconds = 0;
        QImage image;
    };
    const Picture& nearest(double seconds) const;

    std::function<void()> changed_;
    std::unique_ptr<media::ThumbnailGenerator> generator_;
    std::vector<Picture> pictures_;  // by time, one for each key frame
    bool requested_ = false;
    bool complete_ = false;
};

}  // namespace qf
