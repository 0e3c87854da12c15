#pragma once

// MainWindow: the top-level widget of a main window. A close the user asks
// for (the title bar's button, the window manager, Ctrl+W) goes to the
// window's delegate, which may refuse it and close the window itself later
// with closeWithoutAsking(). Once a close goes ahead, the window tells its
// content and then its delegate.
//
// Threads: GUI thread only.

#include <QMargins>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

namespace qf {

// A window's frame (the window with its title bar and borders) moved just as
// far as it must to lie inside available, and cut to available's size when
// it is larger.
QRect keepInside(const QRect& frame, const QRect& available);

// The frame of a window cascaded offset right of and below previous (the
// top-left corner of the frame of the window before it), at size (its
// frame's, cut to available's size) inside available. On each axis the window
// keeps the offset where it fits from there, cut to the room left when that
// is no less than least (its least frame size); on an axis where the offset
// does not fit, it is pulled back just as far as it must. Only when neither
// axis keeps the offset does it start again at available's top-left corner.
QRect cascadedFrame(QPoint previous, QSize size, QSize least, int offset, const QRect& available);

// The margins of a shown top-level window's frame around its geometry.
QMargins frameMargins(const QWidget& window);

// What a window needs to know to take a picture's shape: its geometry now
// (without its frame) and its frame's margins, its least size, the height
// the rest of the window takes besides the video area at each width (the
// controls may take more rows when narrow), the room on its screen, and
// whether it keeps its frame's top-left corner (a cascaded window, which
// would otherwise slide back onto the window it was cascaded from).
struct WindowRoom {
    QRect geometry;
    QMargins frame;
    QSize minimum;
    std::function<int(int width)> besidesVideo;
    QRect available;
    bool keepsCorner = false;
};

// The geometry (without its frame) at which the window's video area shows a
// picture of the given displayed size: at its own size, or scaled down,
// keeping its shape, so that the whole frame fits into the room available;
// no smaller than the window's least size (the video area then shows the
// picture smaller than the area, centred). The frame keeps its top-left
// corner when the window fits there, else it moves just enough to stay
// inside the room. A window that keeps its corner has only the room from its
// corner to available's bottom-right corner, as long as that room holds its
// least size (else the whole room, as any other window).
QRect windowGeometryForPicture(QSizeF picture, const WindowRoom& room);

class MainWindowDelegate {
public:
    virtual ~MainWindowDelegate() = default;
    // Whether a close the user asked for goes ahead now.
    virtual bool windowShouldClose() = 0;
    // The window is closing.
    virtual void windowWillClose() = 0;
};

class MainWindow : public QWidget {
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);

    void setDelegate(std::weak_ptr<MainWindowDelegate> delegate) { delegate_ = std::move(delegate); }
    bool hasDelegate() const { return !delegate_.expired(); }
    // Runs when a close goes ahead, before the delegate hears of it.
    void setWillDisappear(std::function<void()> handler) { willDisappear_ = std::move(handler); }

    // Whether the window keeps its top-left corner when it takes a picture's
    // shape (see WindowRoom); the window list sets it for a cascaded window.
    bool keepsCorner() const { return keepsCorner_; }
    void setKeepsCorner(bool keeps) { keepsCorner_ = keeps; }

    // Closes without asking the delegate.
    void closeWithoutAsking();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::weak_ptr<MainWindowDelegate> delegate_;
    std::function<void()> willDisappear_;
    // Set by closeWithoutAsking, also while the delegate is being asked (a
    // window with nothing to lose closes at once).
    bool closeConfirmed_ = false;
    bool keepsCorner_ = false;
};

}  // namespace qf
