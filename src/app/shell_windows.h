#pragma once

// The main windows as the application shell sees them: the window layer's
// process-wide window list and the one window controller operation the shell
// calls. The window layer implements it; tests put a recording one in its
// place. Main thread.

#include <filesystem>
#include <memory>

class QWidget;

namespace qf {

// One main window's controller.
class ShellWindow {
public:
    virtual ~ShellWindow() = default;
    // Whether the window serves a sharing request (it then opens any file).
    virtual bool isSharer() const = 0;
    // Opens the movie at path in this window; fromTempFile: the file is
    // Quillframe's, deleted once no window shows it any more.
    virtual void openVideo(const std::filesystem::path& path, bool fromTempFile) = 0;
    // The window, for the shell's sheets (null when it is gone).
    virtual QWidget* widget() const = 0;
};

class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    // Whether the list of main windows holds any.
    virtual bool hasMainWindow() const = 0;
    // The first listed window that holds no movie; when there is none, a new
    // window, shown and listed.
    virtual std::shared_ptr<ShellWindow> getAvailableWindow() = 0;
    // Brings the front main window forward.
    virtual void bringToFront() = 0;
};

}  // namespace qf
