#pragma once

// The application's commands as a desktop user looks for them on its
// windows: Open… (Ctrl+O), Preferences… (Ctrl+,), Quillframe Help (F1, when
// the build names a support page), Close Window (Ctrl+W) and Quit (Ctrl+Q),
// each also under the desktop's own keys for it (Ctrl+F4 closes too).
// A main window also offers them as its context menu (a right click on the
// picture, the drop zone or the bar below), since it has no menu bar.
// Main thread.

#include <functional>

class QAction;
class QWidget;

namespace qf {

struct ApplicationCommands {
    std::function<void()> openDocument;
    std::function<void()> openPreferences;
    std::function<void()> quit;
    // Empty: no Help command.
    std::function<void()> showHelp;
};

enum class CommandPlacement {
    shortcutsOnly,  // the shortcuts work while the window is active
    shortcutsAndContextMenu,
};

// Adds the commands to window (once: a window that has them keeps them). A
// window's own action with the Close shortcut stays its Close Window; a
// window without one gets one that closes it. The actions are named
// "openDocument", "openPreferences", "showHelp", "closeWindow" and "quit".
void addApplicationCommands(QWidget& window, const ApplicationCommands& commands, CommandPlacement placement);

// The window's command of that name, or null.
QAction* applicationCommand(const QWidget& window, const char* name);

}  // namespace qf
