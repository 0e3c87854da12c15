#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

#include "platform/qt/player/player.h"
#include "platform/qt/player/video_output.h"
#include "platform/qt/player/video_surface.h"

namespace qf {
namespace {

// Draws with libmpv's OpenGL renderer into the widget's framebuffer on the
// main thread; Qt composes the widgets stacked above it over the picture.
// The renderer lives with the widget's OpenGL context: it is made when the
// context is (the widget's first show) and goes before the context does.
class OpenGLVideoSurface final : public QOpenGLWidget, public VideoSurface {
public:
    explicit OpenGLVideoSurface(QWidget* parent) : QOpenGLWidget(parent) {
        setObjectName(QStringLiteral("videoSurface"));
    }

    ~OpenGLVideoSurface() override {
        releaseOutput();
        // The base destroys the context later; this part is gone by then.
        disconnect(contextEnding_);
    }

    QWidget* widget() override { return this; }

    void setPlayer(std::shared_ptr<Player> player) override {
        releaseOutput();
        player_ = std::move(player);
        picture_.reset(*this);
        if (context()) {
            makeCurrent();
            makeOutput();
            doneCurrent();
        }
        update();
    }

    std::uint64_t presentedFrameCount() const override { return presented_; }
    void setPictureHandler(PictureHandler handler) override { picture_.handler = std::move(handler); }
    bool hasPicture() const override { return picture_.shown(); }

protected:
    void initializeGL() override {
        // A context is replaced when the widget moves to another window.
        disconnect(contextEnding_);
        contextEnding_ =
            connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { releaseOutput(); });
        makeOutput();
    }

    void paintGL() override {
        if (output_ && picture_.shown()) {
            // A render draws the newest frame, whichever update announced it.
            const qreal ratio = devicePixelRatioF();
            output_->renderOpenGL(static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio),
                                  qRound(height() * ratio));
        } else {
            const QColor colour = output_ ? placeholderColour(parentWidget()) : QColor(Qt::black);
            QOpenGLFunctions* gl = context()->functions();
            gl->glClearColor(colour.redF(), colour.greenF(), colour.blueF(), 1);
            gl->glClear(GL_COLOR_BUFFER_BIT);
        }
    }

private:
    // The engine's lookup of OpenGL functions: on the main thread, while it
    // makes its renderer, with the context current.
    static void* procAddress(void*, const char* name) {
        QOpenGLContext* current = QOpenGLContext::currentContext();
        return current ? reinterpret_cast<void*>(current->getProcAddress(name)) : nullptr;
    }

    // With the context current.
    void makeOutput() {
        if (!player_ || output_) return;
        output_ = VideoOutput::makeOpenGL(player_, &OpenGLVideoSurface::procAddress, nullptr,
                                          [this] { updated(); });
    }

    void releaseOutput() {
        if (!output_) return;
        makeCurrent();
        output_.reset();
        doneCurrent();
    }

    // Main queue: a new frame or a redraw; paintGL renders it. The frame is
    // counted now, so that it counts before the paint that draws it.
    void updated() {
        if (!output_) return;
        if (output_->hasNewFrame()) {
            ++presented_;
            picture_.frameDrawn(*this);
        }
        update();
    }

    std::shared_ptr<Player> player_;
    std::unique_ptr<VideoOutput> output_;
    QMetaObject::Connection contextEnding_;
    std::uint64_t presented_ = 0;
    FirstPicture picture_;
};

}  // namespace

VideoSurface* makeOpenGLVideoSurface(QWidget* parent) {
    return new OpenGLVideoSurface(parent);  // the parent owns it
}

}  // namespace qf
