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

// What a window needs to know to take a picture's shape: its geometry now
// (without its frame) and its frame's margins, its least size, the height
// the rest of the window takes besides the video area at each width (the
// controls may take more rows when narrow), and the room on its screen.
struct WindowRoom {
    QRect geometry;
    QMargins frame;
    QSize minimum;
    std::function<int(int width)> besidesVideo;
    QRect available;
};

// The geometry (without its frame) at which the window's video area shows a
// picture of the given displayed size: at its own size, or scaled down,
// keeping its shape, so that the whole frame fits into the room available;
// no smaller than the window's least size (the video area then shows the
// picture smaller than the area, centred). The frame keeps its top-left
// corner when the window fits there, else it moves just enough to stay
// inside the room.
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
};

}  // namespace qf
