#pragma once

// The widget that shows a Player: the picture, the playback controls in one
// of two styles, and the trimming mode, a strip over the bottom of the
// picture with a play/pause button, the movie's pictures, the two trim
// handles, the play head, the selected length and the Trim and Cancel
// buttons. Widgets stacked above the view (or placed in it) always draw above
// the picture.
//
// The picture is drawn with libmpv's OpenGL renderer in a QOpenGLWidget
// where the platform offers OpenGL on a graphics processor, and with its
// software renderer in an ordinary widget otherwise (the offscreen platform,
// or OpenGL rasterized on the processors, as on a virtual display). Until the
// player's first frame is drawn the view shows only the colour behind it
// (its parent's Window role), without controls: a view shown before its
// movie has opened (an OpenGL view needs to be shown to draw at all) shows
// the picture the moment there is one.
//
// Threads: main thread only. Completions run on the main queue.

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/core/observable.h"
#include "video/media/media_time.h"

class QAction;

namespace qf {

class Player;
class PlayerControls;
class TrimStrip;
class VideoSurface;

// Whether an OpenGL renderer's name (GL_RENDERER) is a rasterizer that runs
// on the processors.
bool openGLRendererIsSoftware(std::string_view renderer);

// How the playback controls look while the view is not trimming.
//  - none: no controls;
//  - inlineBar: a bar along the bottom with play/pause, a position slider and
//    the time;
//  - minimal: one round play/pause button in the middle.
enum class ControlsStyle { none = 0, inlineBar = 1, minimal = 3 };

// How trimming mode ended: with the Trim action (the selection stays) or with
// Cancel (the trim points go back to what they were when trimming began).
enum class TrimResult { trim = 0, cancel = 1 };

class PlayerView final : public QWidget {
    Q_OBJECT

public:
    enum class Rendering {
        automatic,  // OpenGL when the platform offers it in hardware, else software
        software,
        openGL,  // falls back to software when OpenGL cannot start
    };

    explicit PlayerView(QWidget* parent = nullptr, Rendering rendering = Rendering::automatic);
    ~PlayerView() override;

    // Starts finding out what OpenGL the platform offers, so that the first
    // view need not wait as long for it. Main thread, once the application
    // object exists; optional.
    static void findOpenGLSupport();
    // Whether this process's platform offers OpenGL to show (checked once,
    // by a helper program, so that the OpenGL libraries load only into a
    // process that draws with them; never on the offscreen platform).
    static bool openGLAvailable();
    // Whether the platform's OpenGL draws on the graphics processor; a
    // rasterizer on the processors (Mesa's llvmpipe, a virtual machine's
    // fallback) draws a large movie slower than the software renderer, on
    // the same processors that decode it.
    static bool openGLInHardware();
    // The renderer in use: software or openGL.
    Rendering rendering() const { return rendering_; }

    // The player shown (the view keeps it); nullptr shows nothing. Replacing
    // the player ends trimming (Cancel) first.
    void setPlayer(std::shared_ptr<Player> player);
    const std::shared_ptr<Player>& player() const { return player_; }

    ControlsStyle controlsStyle() const { return controlsStyle_; }
    void setControlsStyle(ControlsStyle style);

    // Plays (inside the trim points) or pauses, as the play/pause buttons and
    // Space on the view do.
    void playOrPause();
    // Space pressed in window (the view's own, say) that the control with the
    // focus leaves unused plays and pauses too: a text field types it and a
    // button presses itself, as ever. nullptr stops it.
    void playWithSpaceIn(QWidget* window);

    // Trimming mode. It can begin when the view has a player whose item is
    // ready, has a numeric, positive duration, and the view is not trimming
    // already.
    bool canBeginTrimming() const;
    // Enters trimming mode when canBeginTrimming() (returns whether it did).
    // completion runs once, on the main queue, after the mode has ended (by
    // an action, a failing player or a new player; not when the view is
    // destroyed while trimming).
    // Invalid trim points stay invalid until a handle moves; the handles then
    // stand at the start and the end of the movie.
    bool beginTrimming(std::function<void(TrimResult)> completion);
    const Observable<bool>& trimming() const { return trimming_; }
    // The actions of the strip's Trim and Cancel buttons, enabled while
    // trimming; triggering one ends trimming as a press of its button does
    // (Return and Escape trigger them while the strip has focus). They stay
    // usable while the buttons are hidden.
    QAction* trimAction() const { return trimAction_; }
    QAction* cancelAction() const { return cancelAction_; }
    // Hides the strip's own Trim and Cancel buttons.
    void setTrimButtonsHidden(bool hidden);
    // Called when the user moves a mark of the strip (a handle or the play
    // head: a key, a drag, a screen reader, a press on the track).
    std::function<void()> onUserMovesTrimMarks;
    // The gap between the strip's right end and the view's right edge, in
    // device-independent pixels (0 unless set).
    void setTrimStripRightInset(int inset);

    // Frames drawn since the view was created (for measurements).
    std::uint64_t presentedFrameCount() const;
    // Whether the player's first frame has been drawn: false for a new
    // player, true from its first picture on.
    const Observable<bool>& hasPicture() const { return hasPicture_; }

protected:
    // The first painted picture of each player (the surface's paints), and
    // Space in the window given to playWithSpaceIn.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Space plays and pauses.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void layoutChildren();
    void endTrimming(TrimResult result);
    // After a paint of the picture: whether the player's first frame is up.
    void checkFirstPicture();

    Rendering rendering_ = Rendering::software;
    std::shared_ptr<Player> player_;
    VideoSurface* surface_ = nullptr;
    std::unique_ptr<PlayerControls> controls_;
    TrimStrip* strip_ = nullptr;
    QAction* trimAction_ = nullptr;
    QAction* cancelAction_ = nullptr;
    ControlsStyle controlsStyle_ = ControlsStyle::inlineBar;
    int trimRightInset_ = 0;
    Observable<bool> trimming_{false};
    Observable<bool> hasPicture_{false};
    std::function<void(TrimResult)> trimCompletion_;
    Subscription playerStatus_;
    // Frames drawn before the current player's first; whether it has shown.
    std::uint64_t framesBeforePlayer_ = 0;
    bool pictureShown_ = false;
    QPointer<QWidget> spaceWindow_;
    // The trim points when trimming began, for Cancel.
    media::MediaTime reverseAtBegin_;
    media::MediaTime forwardAtBegin_;
};

}  // namespace qf
