// The tests' eyes and hands inside a real quillframe process, which the
// tests start with this library in LD_PRELOAD. The application knows nothing
// of it: the library watches the application object's events and stands in
// for the C library's system log, and it acts as a user would, with keys and
// mouse clicks delivered through Qt's input handling.
//
// It writes to the process's standard output, one line each:
//   "log: <line>"          a line the process wrote to the system log
//   "shown <n> <title>"    a window appeared (menus and tool tips do not
//                          count); n numbers the windows from 1 in the order
//                          they first appeared
//   "alert <n> <text>"     window n, just shown, is an alert (a message
//                          box) whose message is text
//   "title <n> <title>"    the title of a shown window changed
//   "hidden <n>"           a window disappeared
//   "picture <n>"          a movie's picture was painted in window n for the
//                          first time (once for each player's picture)
// and reads commands from standard input, one a line, answering each with
// "done <command>" or "failed <command>: <why>":
//   "key <keys>"           presses the keys (QKeySequence's portable text,
//                          "Ctrl+O") in the active window
//   "type <keys>"          presses the keys on the active window's focus
//                          widget (the window when none has focus), as typing
//                          does
//   "click <name>"         clicks, with the left mouse button, the enabled
//                          button in the active window whose text (without
//                          its mnemonic), accessible name or tool tip is name;
//                          failing that, the middle of the shown widget whose
//                          accessible name is name (a click on the picture
//                          gives the player the focus)
//   "sync"                 does nothing: its answer shows that everything
//                          before it has been handled
// The active window is the front one, as a window manager stacks them: the
// window shown or activated last that is still visible. Keys go to it once
// Qt too has it active (a user's click on it would make it so).
//
// The library takes itself out of LD_PRELOAD, so the programs the
// application starts (the browser, the desktop's tools) run without it.

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTest>
#include <QWidget>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

void writeLine(const QString& text) {
    const QByteArray line = text.toUtf8() + '\n';
    // One write: lines of the application's own output never break into it.
    [[maybe_unused]] const ssize_t written =
        ::write(STDOUT_FILENO, line.constData(), static_cast<std::size_t>(line.size()));
}

void logLine(const char* format, va_list arguments) {
    char buffer[4096];
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    writeLine(QStringLiteral("log: ") + QString::fromUtf8(buffer));
}

bool isWatchedWindow(const QWidget& widget) {
    if (!widget.isWindow()) return false;
    switch (widget.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: return true;
    }
}

QString withoutMnemonic(QString text) { return text.remove(QRegularExpression(QStringLiteral("&(?!&)"))); }

class Agent final : public QObject {
public:
    explicit Agent(QCoreApplication* application) : QObject(application) {
        application->installEventFilter(this);
        // Commands come once the event loop runs; the application is still
        // being made now.
        QMetaObject::invokeMethod(
            this,
            [this] {
                input_ =
                    new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);  // owned by the agent
                connect(input_, &QSocketNotifier::activated, this, [this] { readCommands(); });
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        switch (event->type()) {
        case QEvent::Show:
            if (isWatchedWindow(*widget)) {
                shown_.removeAll(widget);
                shown_.append(widget);
                writeLine(QStringLiteral("shown %1 %2").arg(number(widget)).arg(widget->windowTitle()));
                if (const auto* alert = qobject_cast<QMessageBox*>(widget)) {
                    writeLine(QStringLiteral("alert %1 %2").arg(number(widget)).arg(alert->text()));
                }
            }
            break;
        case QEvent::Hide:
            if (isWatchedWindow(*widget) && numbers_.contains(widget)) {
                shown_.removeAll(widget);
                writeLine(QStringLiteral("hidden %1").arg(numbers_.value(widget)));
            }
            break;
        case QEvent::WindowActivate:
            // The window comes to the front of the stack.
            if (isWatchedWindow(*widget) && shown_.removeAll(widget) > 0) shown_.append(widget);
            break;
        case QEvent::Paint:
            // A player's picture: its surface paints the colour behind it
            // until the movie's first frame ("hasPicture").
            if (widget->objectName() == QLatin1String("videoSurface") &&
                widget->property("hasPicture").toBool() && !widget->property(pictured).toBool()) {
                widget->setProperty(pictured, true);
                if (numbers_.contains(widget->window())) {
                    writeLine(QStringLiteral("picture %1").arg(numbers_.value(widget->window())));
                }
            }
            break;
        case QEvent::WindowTitleChange:
            if (isWatchedWindow(*widget) && widget->isVisible() && numbers_.contains(widget)) {
                writeLine(
                    QStringLiteral("title %1 %2").arg(numbers_.value(widget)).arg(widget->windowTitle()));
            }
            break;
        default: break;
        }
        return false;
    }

private:
    int number(QWidget* window) {
        if (!numbers_.contains(window)) {
            numbers_.insert(window, ++count_);
            connect(window, &QObject::destroyed, this, [this, window] {
                numbers_.remove(window);
                shown_.removeAll(window);
            });
        }
        return numbers_.value(window);
    }

    // The front window: the one shown or activated last that is still visible.
    QWidget* activeWindow() const {
        for (qsizetype i = shown_.size() - 1; i >= 0; --i) {
            QWidget* window = shown_.at(i);
            if (window != nullptr && window->isVisible()) return window;
        }
        return nullptr;
    }

    void readCommands() {
        char buffer[1024];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input_->setEnabled(false);  // the test closed its end
            return;
        }
        pending_.append(buffer, static_cast<int>(got));
        for (qsizetype newline; (newline = pending_.indexOf('\n')) >= 0;) {
            const QString command = QString::fromUtf8(pending_.left(newline));
            pending_.remove(0, newline + 1);
            const QString problem = run(command);
            writeLine(problem.isEmpty() ? QStringLiteral("done ") + command
                                        : QStringLiteral("failed %1: %2").arg(command, problem));
        }
    }

    // The command's failure, or nothing.
    QString run(const QString& command) {
        const QString verb = command.section(QLatin1Char(' '), 0, 0);
        const QString argument = command.section(QLatin1Char(' '), 1);
        if (verb == QLatin1String("sync")) return {};
        QWidget* window = activeWindow();
        if (verb == QLatin1String("key") || verb == QLatin1String("type")) {
            if (window == nullptr) return QStringLiteral("no window");
            const QKeySequence keys(argument, QKeySequence::PortableText);
            if (keys.isEmpty()) return QStringLiteral("no such keys");
            // Keys go to the active window; a user would click it first.
            if (!window->isActiveWindow()) {
                window->activateWindow();
                if (!QTest::qWaitForWindowActive(window, 5000))
                    return QStringLiteral("the window would not become active");
            }
            QWidget* focus = window->focusWidget();
            QTest::keySequence(verb == QLatin1String("type") && focus != nullptr ? focus : window, keys);
            return {};
        }
        if (verb == QLatin1String("click")) {
            if (window == nullptr) return QStringLiteral("no window");
            const auto buttons = window->findChildren<QAbstractButton*>();
            for (QAbstractButton* button : buttons) {
                if (!button->isVisible() || !button->isEnabled()) continue;
                if (withoutMnemonic(button->text()) == argument || button->accessibleName() == argument ||
                    button->toolTip() == argument) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return {};
                }
            }
            const auto widgets = window->findChildren<QWidget*>();
            for (QWidget* widget : widgets) {
                if (widget->isVisible() && widget->isEnabled() && widget->accessibleName() == argument) {
                    QTest::mouseClick(widget, Qt::LeftButton);
                    return {};
                }
            }
            return QStringLiteral("no enabled button or widget of that name in \"%1\"")
                .arg(window->windowTitle());
        }
        return QStringLiteral("unknown command");
    }

    // Marks a picture already reported.
    static constexpr const char* pictured = "qfAgentPictured";

    QSocketNotifier* input_ = nullptr;
    QByteArray pending_;
    QHash<QWidget*, int> numbers_;
    QList<QPointer<QWidget>> shown_;
    int count_ = 0;
};

// Runs while the application object is made (before the program's own code
// sees it); the agent is its child.
void startAgent() {
    new Agent(QCoreApplication::instance());  // owned by the application
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(startAgent)

__attribute__((constructor)) static void leaveTheChildrenAlone() { ::unsetenv("LD_PRELOAD"); }

// The C library's system log, standing in for it.
extern "C" {
void openlog(const char*, int, int) {}
void closelog() {}
void vsyslog(int, const char* format, va_list arguments) { logLine(format, arguments); }
void syslog(int, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logLine(format, arguments);
    va_end(arguments);
}
// Fortified builds call these names of the C library's instead.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the C library's own name
void __syslog_chk(int, int, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    logLine(format, arguments);
    va_end(arguments);
}
// NOLINTNEXTLINE(bugprone-reserved-identifier): the C library's own name
void __vsyslog_chk(int, int, const char* format, va_list arguments) { logLine(format, arguments); }
}
