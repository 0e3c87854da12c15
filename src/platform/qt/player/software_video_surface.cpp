#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "platform/qt/player/player.h"
#include "platform/qt/player/video_output.h"
#include "platform/qt/player/video_surface.h"

namespace qf {
namespace {

struct FreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

// Rows of pixels aligned as the software renderer likes them.
constexpr std::size_t kAlignment = 64;

// How long a new size must hold before the picture is drawn at it. Each new
// size costs the renderer a new set-up (a few tens of milliseconds for a
// large window): while a window grows or is dragged larger, the picture
// drawn last is scaled instead.
std::chrono::milliseconds& sizeSettles() {
    static std::chrono::milliseconds settles{150};
    return settles;
}

// Draws with libmpv's software renderer into memory on the main thread and
// paints the result. The engine leaves the picture as stored; the surface
// turns it upright itself (see VideoOutput::makeSoftware).
class SoftwareVideoSurface final : public QWidget, public VideoSurface {
public:
    explicit SoftwareVideoSurface(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("videoSurface"));
        setAttribute(Qt::WA_OpaquePaintEvent);
        settling_.setSingleShot(true);
        connect(&settling_, &QTimer::timeout, this, [this] { redraw(); });
    }

    ~SoftwareVideoSurface() override { output_.reset(); }

    QWidget* widget() override { return this; }

    void setPlayer(std::shared_ptr<Player> player) override {
        itemStatus_.reset();
        output_.reset();
        player_ = std::move(player);
        image_ = QImage();
        picture_.reset(*this);
        if (player_) {
            output_ = VideoOutput::makeSoftware(player_, [this] { frameUpdated(); });
            // The turn is known once the item is ready; draw the frame on
            // show again then.
            itemStatus_ = player_->currentItem()->status().observe([this](PlayerStatus status) {
                if (status == PlayerStatus::readyToPlay) redraw();
            });
        }
        update();
    }

    std::uint64_t presentedFrameCount() const override { return presented_; }
    void setPictureHandler(PictureHandler handler) override { picture_.handler = std::move(handler); }
    bool hasPicture() const override { return picture_.shown(); }

protected:
    void resizeEvent(QResizeEvent*) override {
        // A hidden view (one about to be shown) draws at its size at once.
        if (!image_.isNull() && isVisible()) settling_.start(sizeSettles());
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (output_ && (image_.isNull() || image_.size() != renderSize())) render(true);
        if (!output_ || image_.isNull() || !picture_.shown()) {
            painter.fillRect(rect(), output_ ? placeholderColour(parentWidget()) : QColor(Qt::black));
            return;
        }
        const int turns = quarterTurns();
        if (turns == 0 && image_.deviceIndependentSize() == QSizeF(size())) {
            // The picture covers the widget: one copy of the pixels as they
            // are, no conversion, nothing drawn twice.
            painter.drawImage(QPointF(0, 0), image_);
            return;
        }
        painter.fillRect(rect(), Qt::black);
        const QSizeF size = image_.deviceIndependentSize();
        // The box the picture fills, before the turn; a picture drawn for
        // another size (the window is being resized) is scaled to it.
        QSizeF box = QSizeF(this->size());
        if (turns % 2 != 0) box.transpose();
        const qreal scale = std::min(box.width() / size.width(), box.height() / size.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(QRectF(rect()).center());
        painter.rotate(90.0 * turns);
        painter.scale(scale, scale);
        painter.drawImage(QPointF(-size.width() / 2, -size.height() / 2), image_);
    }

private:
    int quarterTurns() const { return player_ ? player_->currentItem()->quarterTurns() : 0; }

    // The picture's box in device pixels, before the turn.
    QSize targetSize() const {
        const qreal ratio = devicePixelRatioF();
        QSize size(qRound(width() * ratio), qRound(height() * ratio));
        if (quarterTurns() % 2 != 0) size.transpose();
        return size;
    }

    // The size the frames are drawn at: the picture's box, or while a new
    // size settles the size of the picture drawn last.
    QSize renderSize() const {
        return settling_.isActive() && !image_.isNull() ? image_.size() : targetSize();
    }

    // Main queue: a new frame or a redraw.
    void frameUpdated() {
        if (render(false)) update();
    }

    void redraw() {
        render(true);
        update();
    }

    // Draws the newest frame, and with again the one on show; whether it drew.
    bool render(bool again) {
        const QSize size = renderSize();
        if (size.isEmpty() || !output_) return false;
        // A render draws the newest frame, whichever update announced it.
        const bool fresh = output_->hasNewFrame();
        if (!fresh && !again && image_.size() == size) return false;
        if (image_.size() != size) {
            const std::size_t stride =
                (static_cast<std::size_t>(size.width()) * 4 + kAlignment - 1) / kAlignment * kAlignment;
            pixels_.reset(static_cast<uchar*>(
                std::aligned_alloc(kAlignment, stride * static_cast<std::size_t>(size.height()))));
            if (!pixels_) {
                image_ = QImage();
                return false;
            }
            // The byte order of the backing stores' own format, so that
            // painting copies the pixels without converting them.
            image_ = QImage(pixels_.get(), size.width(), size.height(), static_cast<qsizetype>(stride),
                            QImage::Format_RGB32);
            image_.setDevicePixelRatio(devicePixelRatioF());
        }
        output_->renderSoftware(image_.width(), image_.height(),
                                static_cast<std::size_t>(image_.bytesPerLine()), pixels_.get());
        if (fresh) {
            ++presented_;
            picture_.frameDrawn(*this);
        }
        return true;
    }

    std::shared_ptr<Player> player_;
    std::unique_ptr<VideoOutput> output_;
    Subscription itemStatus_;
    std::unique_ptr<uchar, FreeDeleter> pixels_;
    QImage image_;  // over pixels_
    QTimer settling_;
    std::uint64_t presented_ = 0;
    FirstPicture picture_;
};

}  // namespace

void setSoftwareSurfaceSizeSettling(std::chrono::milliseconds settling) { sizeSettles() = settling; }

VideoSurface* makeSoftwareVideoSurface(QWidget* parent) {
    return new SoftwareVideoSurface(parent);  // the parent owns it
}

}  // namespace qf
