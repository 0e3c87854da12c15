// The preferences window: one per process, its panes in toolbar order with
// their identifiers, labels and pictures, selecting a pane by identifier,
// centring on every opening, and every control reachable by keyboard and
// named for screen readers.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QScreen>
#include <QToolBar>

#include <set>

#include "app/preferences/preferences_fixture.h"
#include "support/qt/event_loop.h"

namespace qf {
namespace {

using test::PreferencesTest;

std::vector<std::string> identifiers(const PreferencesWindowController& controller) {
    std::vector<std::string> result;
    for (const PreferencePane* pane : controller.panes()) result.push_back(pane->identifier());
    return result;
}

QAction* toolbarAction(const PreferencesWindowController& controller, const char* identifier) {
    for (QAction* action : controller.toolbar()->actions()) {
        if (action->objectName() == QLatin1String(identifier)) return action;
    }
    return nullptr;
}

void expectCentred(const PreferencesWindowController& controller) {
    const QWidget& window = *controller.window();
    const QPoint centre = window.screen()->availableGeometry().center();
    EXPECT_LE((window.frameGeometry().center() - centre).manhattanLength(), 2)
        << window.frameGeometry().x() << "," << window.frameGeometry().y();
}

// The widgets a user operates.
bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractItemView*>(widget);
}

TEST_F(PreferencesTest, ThePanesComeInToolbarOrderWithTheirIdentifiersLabelsAndPictures) {
    delegate().openPreferences();
    const PreferencesWindowController& controller = *delegate().preferencesController();
    EXPECT_EQ(controller.window()->windowTitle(), "Preferences");
    EXPECT_EQ(identifiers(controller), (std::vector<std::string>{"accounts", "fcpxdest", "updates"}));

    const QList<QAction*> actions = controller.toolbar()->actions();
    ASSERT_EQ(actions.size(), 3);
    const char* const labels[] = {"Accounts", "FCP Extension", "Updates"};
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const PreferencePane& pane = *controller.panes()[static_cast<std::size_t>(i)];
        EXPECT_EQ(actions[i]->objectName().toStdString(), pane.identifier());
        EXPECT_EQ(actions[i]->text(), labels[i]);
        EXPECT_EQ(pane.toolbarItemLabel(), labels[i]);
        // The picture is drawn (its middle is not transparent) at toolbar size.
        EXPECT_GT(test::centreColour(actions[i]->icon(), controller.toolbar()->iconSize()).alpha(), 0)
            << labels[i];
    }
    // Opened without a pane named, the window shows the first.
    EXPECT_EQ(controller.selectedPane()->identifier(), "accounts");
    EXPECT_TRUE(actions[0]->isChecked());
}

TEST_F(PreferencesTest, EachOpeningShowsTheSameWindowCentredOnThePaneAskedFor) {
    delegate().openPreferences();
    PreferencesWindowController* controller = delegate().preferencesController();
    ASSERT_NE(controller, nullptr);
    QWidget* window = controller->window();
    EXPECT_TRUE(window->isVisible());
    expectCentred(*controller);
    EXPECT_FALSE(window->testAttribute(Qt::WA_QuitOnClose));

    // The user moves the window and picks a pane in the toolbar.
    window->move(0, 0);
    toolbarAction(*controller, "updates")->trigger();
    EXPECT_EQ(controller->selectedPane()->identifier(), "updates");
    EXPECT_TRUE(controller->selectedPane()->isVisible());

    // The main window's accounts menu, the video editor's pane, the menu item:
    // the same window each time, centred again; without a pane named, the
    // pane stays as it is, and an unknown name changes nothing.
    struct Opening {
        std::optional<std::string> identifier;
        std::string shown;
    };
    const Opening openings[] = {{"accounts", "accounts"},
                                {"fcpxdest", "fcpxdest"},
                                {std::nullopt, "fcpxdest"},
                                {"no such pane", "fcpxdest"}};
    for (const Opening& opening : openings) {
        window->move(5, 5);
        delegate().openPreferences(opening.identifier);
        EXPECT_EQ(delegate().preferencesController(), controller);
        EXPECT_EQ(controller->selectedPane()->identifier(), opening.shown);
        EXPECT_TRUE(toolbarAction(*controller, opening.shown.c_str())->isChecked());
        expectCentred(*controller);
    }

    // Closing hides the window; the next opening brings the same one back.
    window->close();
    EXPECT_FALSE(window->isVisible());
    delegate().openPreferences("updates");
    EXPECT_EQ(delegate().preferencesController()->window(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(PreferencesTest, TheWindowTakesTheSizeOfThePaneItShows) {
    delegate().openPreferences("accounts");
    PreferencesWindowController& controller = *delegate().preferencesController();
    std::map<std::string, QSize> sizes;
    for (const char* identifier : {"accounts", "fcpxdest", "updates"}) {
        controller.selectControllerWithIdentifier(identifier);
        test::processPendingEvents();
        const PreferencePane& pane = *controller.selectedPane();
        // The whole pane shows, and the window is no wider than it needs.
        EXPECT_GE(pane.width(), pane.minimumSizeHint().width()) << identifier;
        EXPECT_GE(pane.height(), pane.minimumSizeHint().height()) << identifier;
        const QSize wanted = pane.sizeHint().expandedTo(pane.minimumSize());
        EXPECT_LE(controller.window()->width(),
                  std::max(wanted.width(), controller.toolbar()->sizeHint().width()))
            << identifier;
        EXPECT_LE(pane.height(), wanted.height()) << identifier;
        sizes[identifier] = controller.window()->size();
    }
    EXPECT_NE(sizes["accounts"], sizes["fcpxdest"]);
}

TEST_F(PreferencesTest, EveryControlIsNamedForScreenReadersAndReachedWithTheTabKey) {
    delegate().openPreferences();
    PreferencesWindowController& controller = *delegate().preferencesController();
    QWidget* window = controller.window();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(test::processEventsUntil([&] { return QApplication::activeWindow() == window; }));

    for (const char* identifier : {"accounts", "fcpxdest", "updates"}) {
        SCOPED_TRACE(identifier);
        controller.selectControllerWithIdentifier(identifier);
        test::processPendingEvents();

        std::set<QWidget*> controls;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!isControl(widget) || !widget->isVisible()) continue;
            controls.insert(widget);
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
            ASSERT_NE(accessible, nullptr);
            EXPECT_FALSE(accessible->text(QAccessible::Name).trimmed().isEmpty())
                << widget->metaObject()->className() << " " << widget->objectName().toStdString();
            EXPECT_TRUE(widget->focusPolicy() & Qt::TabFocus) << widget->objectName().toStdString();
        }
        ASSERT_GE(controls.size(), 4u);  // the three toolbar buttons and the pane's own

        // Tab goes round every enabled control, the toolbar's included.
        std::set<QWidget*> reached;
        controller.toolbar()->widgetForAction(controller.toolbar()->actions().front())->setFocus();
        for (int press = 0; press < 20; ++press) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            reached.insert(focused);
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(focused, &tab);
        }
        for (QWidget* control : controls) {
            if (control->isEnabled()) {
                EXPECT_TRUE(reached.contains(control)) << control->objectName().toStdString();
            }
        }
    }
}

}  // namespace
}  // namespace qf
