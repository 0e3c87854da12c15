#pragma once

// The widget a PlayerView draws the picture in: software or OpenGL.

#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qf {

class Player;

class VideoSurface {
public:
    using PictureHandler = std::function<void()>;

    virtual ~VideoSurface() = default;

    virtual QWidget* widget() = 0;
    // The player whose picture is drawn; nullptr draws black. Until the
    // player's first frame is drawn, the surface shows the colour behind its
    // view (placeholderColour) and nothing of the player's.
    virtual void setPlayer(std::shared_ptr<Player> player) = 0;
    // New frames drawn so far.
    virtual std::uint64_t presentedFrameCount() const = 0;
    // Called on the main thread once the player's first frame is drawn
    // (once per player).
    virtual void setPictureHandler(PictureHandler handler) = 0;
    // Whether the player's first frame has been drawn; also the widget's
    // dynamic property "hasPicture", for tools that look at the widgets (the
    // tests' UI agent).
    virtual bool hasPicture() const = 0;
};

// The colour behind a player's view: its parent's background (the window
// role of the parent's palette), black without a parent.
inline QColor placeholderColour(const QWidget* view) {
    const QWidget* behind = view ? view->parentWidget() : nullptr;
    return behind ? behind->palette().color(QPalette::Window) : QColor(Qt::black);
}

// What a surface knows of its player's first picture.
class FirstPicture {
public:
    // A new player: no picture yet.
    void reset(QWidget& surface) {
        shown_ = false;
        surface.setProperty(kProperty, false);
    }
    // A frame of the player has been drawn, or will be in the paint that
    // follows; the first one calls handler.
    void frameDrawn(QWidget& surface) {
        if (shown_) return;
        shown_ = true;
        surface.setProperty(kProperty, true);
        if (handler) handler();
    }
    bool shown() const { return shown_; }

    VideoSurface::PictureHandler handler;

private:
    static constexpr const char* kProperty = "hasPicture";
    bool shown_ = false;
};

// Made with parent as the widget's parent (which owns it).
VideoSurface* makeSoftwareVideoSurface(QWidget* parent);
// How long a new size of a software surface must hold before the picture is
// drawn at it (the picture drawn last is scaled meanwhile); 150 ms unless
// set. Main thread.
void setSoftwareSurfaceSizeSettling(std::chrono::milliseconds settling);
// nullptr when no OpenGL context can be made.
VideoSurface* makeOpenGLVideoSurface(QWidget* parent);

}  // namespace qf
