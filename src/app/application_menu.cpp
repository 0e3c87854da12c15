/*
 * Builds the application's commands as QActions owned by the window they serve. Each action gets
 * an object name, a key list that starts with its usual key and continues with the desktop's other
 * bindings, and a triggered connection that calls the supplied function if there is one.
 * addApplicationCommands runs once per window: it reuses the window's own action with a Close key,
 * or makes one, and puts the commands ahead of the window's other actions. applicationCommand
 * later finds a command by its object name.
 */
#include "app/application_menu.h"

#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QWidget>

namespace qf {
namespace {

QString text(const char* source) { return QCoreApplication::translate("ApplicationMenu", source); }

// The usual key of a command first (the one menus show), then the desktop's
// other keys for it.
QList<QKeySequence> commandKeys(const char* usual, QKeySequence::StandardKey key) {
    // The usual key is removed and then prepended, so it appears exactly once and comes first. For
    // example, if the desktop binds Ctrl+F4 and Ctrl+W to Close, the result is Ctrl+W, Ctrl+F4.
    QList<QKeySequence> keys = QKeySequence::keyBindings(key);
    const QKeySequence first(QString::fromLatin1(usual), QKeySequence::PortableText);
    keys.removeAll(first);
    keys.prepend(first);
    return keys;
}

QAction* newAction(QWidget& window, const char* name, const char* label, const QList<QKeySequence>& keys,
                   std::function<void()> command) {
    auto* action = new QAction(text(label), &window);  // owned by the window
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcuts(keys);
    // With the window as the context object, the connection ends when the window does. An empty
    // function makes the command do nothing instead of throwing.
    QObject::connect(action, &QAction::triggered, &window, [command = std::move(command)] {
        if (command) command();
    });
    return action;
}

// The window's own action that closes it, found by its shortcut.
QAction* closeAction(const QWidget& window) {
    // Any of the Close keys matches, so an action bound only to Ctrl+F4 still counts as the
    // window's close action.
    const QList<QKeySequence> closeKeys = commandKeys("Ctrl+W", QKeySequence::Close);
    for (QAction* action : window.actions()) {
        for (const QKeySequence& key : action->shortcuts()) {
            if (closeKeys.contains(key)) return action;
        }
    }
    return nullptr;
}

QAction* separator(QWidget& window) {
    auto* action = new QAction(&window);  // owned by the window
    action->setSeparator(true);
    return action;
}

}  // namespace

QAction* applicationCommand(const QWidget& window, const char* name) {
    for (QAction* action : window.actions()) {
        if (action->objectName() == QLatin1String(name)) return action;
    }
    return nullptr;
}

void addApplicationCommands(QWidget& window, const ApplicationCommands& commands,
                            CommandPlacement placement) {
    // An existing "openDocument" action means this window was already given the commands, so a
    // second call adds nothing.
    if (applicationCommand(window, "openDocument") != nullptr) return;

    QAction* close = closeAction(window);
    if (close == nullptr) {
        // This action starts with no keys; the keys are set below for both branches.
        close = newAction(window, "closeWindow", "Close Window", {}, [window = &window] { window->close(); });
    } else {
        close->setObjectName(QStringLiteral("closeWindow"));
        // It is taken out of its current place so the insertion below puts it between the
        // separator and Quit.
        window.removeAction(close);
    }
    close->setShortcuts(commandKeys("Ctrl+W", QKeySequence::Close));
    QList<QAction*> menu = {
        newAction(window, "openDocument", "Open…", commandKeys("Ctrl+O", QKeySequence::Open),
                  commands.openDocument),
        newAction(window, "openPreferences", "Preferences…", commandKeys("Ctrl+,", QKeySequence::Preferences),
                  commands.openPreferences),
    };
    if (commands.showHelp) {
        menu.append(newAction(window, "showHelp", "Quillframe Help",
                              commandKeys("F1", QKeySequence::HelpContents), commands.showHelp));
    }
    menu.append({
        separator(window),
        close,
        newAction(window, "quit", "Quit", commandKeys("Ctrl+Q", QKeySequence::Quit), commands.quit),
    });
    // In menu order, before whatever else the window offers.
    const QList<QAction*> others = window.actions();
    // The commands go before the window's first existing action, or are appended when the window
    // has none.
    window.insertActions(others.isEmpty() ? nullptr : others.front(), menu);
    // With ActionsContextMenu, a right click shows the widget's actions, and these commands are
    // among them.
    if (placement == CommandPlacement::shortcutsAndContextMenu)
        window.setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace qf
