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
        if (context()) {
            makeCurrent();
            makeOutput();
            doneCurrent();
        }
        update();
    }

    std::uint64_t presentedFrameCount() const override { return presented_; }

protected:
    void initializeGL() override {
        // A context is replaced when the widget moves to another window.
        disconnect(contextEnding_);
        contextEnding_ =
            connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { releaseOutput(); });
        makeOutput();
    }

    void paintGL() override {
        if (output_) {
            // A render draws the newest frame, whichever update announced it.
            if (output_->hasNewFrame()) ++presented_;
            const qreal ratio = devicePixelRatioF();
            output_->renderOpenGL(static_cast<int>(defaultFramebufferObject()), qRound(width() * ratio),
                                  qRound(height() * ratio));
        } else {
            QOpenGLFunctions* gl = context()->functions();
            gl->glClearColor(0, 0, 0, 1);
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

    // Main queue: a new frame or a redraw; paintGL renders it.
    void updated() {
        if (output_) update();
    }

    std::shared_ptr<Player> player_;
    std::unique_ptr<VideoOutput> output_;
    QMetaObject::Connection contextEnding_;
    std::uint64_t presented_ = 0;
};

}  // namespace

VideoSurface* makeOpenGLVideoSurface(QWidget* parent) {
    return new OpenGLVideoSurface(parent);  // the parent owns it
}

}  // namespace qf
