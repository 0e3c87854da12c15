#pragma once

// MainWindow: the top-level widget of a main window. A close the user asks
// for (the title bar's button, the window manager, Ctrl+W) goes to the
// window's delegate, which may refuse it and close the window itself later
// with closeWithoutAsking(). Once a close goes ahead, the window tells its
// content and then its delegate.
//
// Threads: GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>

namespace qf {

// The size of a window whose video area shows a picture of the given size
// (its displayed size) at its own size, or scaled down to fit into
// available, with besidesVideo pixels of height for the rest of the window.
QSize windowSizeForPicture(QSizeF picture, int besidesVideo, QSize available);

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
