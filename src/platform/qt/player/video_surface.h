#pragma once

// The widget a PlayerView draws the picture in: software or OpenGL.

#include <QWidget>

#include <cstdint>
#include <memory>

namespace qf {

class Player;

class VideoSurface {
public:
    virtual ~VideoSurface() = default;

    virtual QWidget* widget() = 0;
    // The player whose picture is drawn; nullptr draws black.
    virtual void setPlayer(std::shared_ptr<Player> player) = 0;
    // New frames drawn so far.
    virtual std::uint64_t presentedFrameCount() const = 0;
};

// Made with parent as the widget's parent (which owns it).
VideoSurface* makeSoftwareVideoSurface(QWidget* parent);
// nullptr when no OpenGL context can be made.
VideoSurface* makeOpenGLVideoSurface(QWidget* parent);

}  // namespace qf
