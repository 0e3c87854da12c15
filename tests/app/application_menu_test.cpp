// The application's commands on its windows, and the Open dialog they open.

#include "app/application_menu.h"

#include <gtest/gtest.h>

#include <QAbstractProxyModel>
#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "app/open_panel.h"
#include "app/services.h"
#include "delegate_fixture.h"
#include "support/named_pipe.h"
#include "support/qt/event_loop.h"
#include "video/movie_fixtures.h"
#include "window/main_view_controller.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::Movie;

// Lists the window's actions in their order, with each separator as "---", so a test can compare
// the whole menu at once, including where the separator falls.
std::vector<std::string> menuOf(const QWidget& window) {
    std::vector<std::string> entries;
    for (const QAction* action : window.actions()) {
        entries.push_back(action->isSeparator() ? "---" : action->text().toStdString());
    }
    return entries;
}

// Gathers every shortcut of the command that applicationCommand finds, as portable text. A window
// without that command gives an empty list rather than a null action, so the checks below fail
// cleanly.
std::vector<std::string> keysOf(const QWidget& window, const char* command) {
    std::vector<std::string> keys;
    if (const QAction* action = applicationCommand(window, command)) {
        for (const QKeySequence& key : action->shortcuts()) keys.push_back(key.toString().toStdString());
    }
    return keys;
}

// Each command's callback counts into asked under its own name, so a test can tell which commands
// fired and how many times.
class ApplicationMenuTest : public test::WindowTest {
protected:
    ApplicationCommands commands{[this] { ++asked["open"]; }, [this] { ++asked["preferences"]; },
                                 [this] { ++asked["quit"]; }, [this] { ++asked["help"]; }};
    std::map<std::string, int> asked;
};

TEST_F(ApplicationMenuTest, AMainWindowOffersTheCommandsAsItsContextMenuAndTheirKeysWork) {
    newWindow();
    MainWindow& window = *WindowController::controllers().front()->window();
    addApplicationCommands(window, commands, CommandPlacement::shortcutsAndContextMenu);
    // If the second call added anything, the expected menu below would show doubled entries. The
    // single counts after the key presses would also no longer hold.
    addApplicationCommands(window, commands, CommandPlacement::shortcutsAndContextMenu);  // once only

    EXPECT_EQ(menuOf(window), (std::vector<std::string>{"Open…", "Preferences…", "Quillframe Help", "---",
                                                        "Close Window", "Quit"}));
    EXPECT_EQ(window.contextMenuPolicy(), Qt::ActionsContextMenu);
    EXPECT_EQ(keysOf(window, "openDocument"), std::vector<std::string>{"Ctrl+O"});
    EXPECT_EQ(keysOf(window, "openPreferences"), std::vector<std::string>{"Ctrl+,"});
    EXPECT_EQ(keysOf(window, "showHelp"), std::vector<std::string>{"F1"});
    EXPECT_EQ(keysOf(window, "quit"), std::vector<std::string>{"Ctrl+Q"});
    // The window's own close command, under the usual key and the desktop's.
    const std::vector<std::string> closeKeys = keysOf(window, "closeWindow");
    ASSERT_FALSE(closeKeys.empty());
    EXPECT_EQ(closeKeys.front(), "Ctrl+W");
    EXPECT_NE(std::find(closeKeys.begin(), closeKeys.end(), "Ctrl+F4"), closeKeys.end());

    window.activateWindow();
    // Shortcuts reach only the active window, so keys sent before activation could be lost; the
    // loop waits until the window is active.
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    for (const char* keys : {"Ctrl+O", "Ctrl+,", "F1", "Ctrl+Q"}) {
        QTest::keySequence(&window, QKeySequence(QString::fromLatin1(keys)));
    }
    // Each key was sent once and each count is 1, so every key reached exactly one callback.
    EXPECT_EQ(asked, (std::map<std::string, int>{{"open", 1}, {"preferences", 1}, {"help", 1}, {"quit", 1}}));

    // An empty window closes at once, and with the last one the application ends.
    QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+W")));
    // The close and the termination it brings run through the event loop, so pending events are
    // handled before the controllers and the termination count are checked.
    test::processPendingEvents();
    EXPECT_TRUE(WindowController::controllers().empty());
    EXPECT_EQ(terminations, 1);
}

TEST_F(ApplicationMenuTest, AnotherWindowGetsTheKeysAndACloseCommandOfItsOwn) {
    QWidget window;
    // Keeps closing this plain widget from counting as the application's last window closing, so
    // Ctrl+W below only hides it.
    window.setAttribute(Qt::WA_QuitOnClose, false);
    // With showHelp null, the expected menu has no Help entry at all, rather than a disabled one.
    commands.showHelp = nullptr;  // a build without a support page: no Help
    addApplicationCommands(window, commands, CommandPlacement::shortcutsOnly);
    EXPECT_EQ(menuOf(window),
              (std::vector<std::string>{"Open…", "Preferences…", "---", "Close Window", "Quit"}));
    // shortcutsOnly leaves the widget's own context menu policy untouched, unlike the main
    // window's ActionsContextMenu.
    EXPECT_EQ(window.contextMenuPolicy(), Qt::DefaultContextMenu);

    window.show();
    window.activateWindow();
    ASSERT_TRUE(test::processEventsUntil([&] { return window.isActiveWindow(); }));
    QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+O")));
    EXPECT_EQ(asked["open"], 1);
    QTest::keySequence(&window, QKeySequence(QStringLiteral("Ctrl+W")));
    EXPECT_FALSE(window.isVisible());
}

// The Open dialog, through the delegate's openDocument.
class OpenDialogTest : public test::DelegateFixture {
protected:
    // The folder holds one of each kind the dialog must tell apart: a subfolder, a movie and a
    // text file. The delegate is built only after they exist.
    void SetUp() override {
        fs::remove_all(folder);
        fs::create_directories(folder / "holidays");
        fs::copy_file(test::movie(Movie::noAudio), folder / "clip.mov");
        std::ofstream(folder / "notes.txt") << "not a movie";
        delegate = std::make_unique<AppDelegate>(environment());
    }

    // The delegate goes first, and pending events run before the folder is removed, so deferred
    // deletions of its dialogs happen while their directory still exists.
    void TearDown() override {
        delegate.reset();
        test::processPendingEvents();
        fs::remove_all(folder);
    }

    // The dialog of the only Open panel, showing folder once its items are listed.
    QFileDialog* shownDialog() {
        // Returns null unless there is exactly one panel, so a stray second dialog fails the test
        // instead of being ignored.
        const auto panels = delegate->openPanels();
        if (panels.size() != 1) return nullptr;
        QFileDialog* dialog = panels.front()->dialog();
        // The non-native dialog lists files through a QFileSystemModel that loads directories
        // asynchronously. The listener is connected before setDirectory so the signal for this
        // folder cannot be missed.
        auto* files = dialog->findChild<QFileSystemModel*>();
        if (files == nullptr) return nullptr;
        bool listed = false;
        QObject::connect(files, &QFileSystemModel::directoryLoaded, dialog, [&](const QString& loaded) {
            // Other directories, such as the start folder or parents, also report loading. Only
            // this folder sets the flag, and once set it stays set.
            listed = listed || fs::path(loaded.toStdString()) == folder;
        });
        dialog->setDirectory(QString::fromStdString(folder.string()));
        return test::processEventsUntil([&] { return listed; }) ? dialog : nullptr;
    }

    // Whether each item of the folder can be chosen (enabled and selectable).
    static std::map<std::string, bool> choosable(QFileDialog& dialog) {
        std::map<std::string, bool> items;
        // Items are read through the dialog's proxy, so their flags are the ones the dialog's
        // filtering gives. The folder's source index is mapped into the proxy to find its rows.
        QAbstractProxyModel* proxy = dialog.proxyModel();
        auto* files = qobject_cast<QFileSystemModel*>(proxy->sourceModel());
        const QModelIndex shown = proxy->mapFromSource(files->index(dialog.directory().absolutePath()));
        for (int row = 0; row < proxy->rowCount(shown); ++row) {
            const QModelIndex item = proxy->index(row, 0, shown);
            const Qt::ItemFlags flags = proxy->flags(item);
            items[item.data().toString().toStdString()] =
                flags.testFlag(Qt::ItemIsEnabled) && flags.testFlag(Qt::ItemIsSelectable);
        }
        return items;
    }

    // Clicks the item of that name in the dialog's list of files.
    static void clickItem(QFileDialog& dialog, const std::string& name) {
        // Looks up the non-native dialog's file list by its object name, then clicks the centre of
        // the matching row in the viewport, as a user would.
        auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        QAbstractItemModel* items = list->model();
        for (int row = 0; row < items->rowCount(list->rootIndex()); ++row) {
            const QModelIndex item = items->index(row, 0, list->rootIndex());
            if (item.data().toString().toStdString() != name) continue;
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
            return;
        }
        // Records a failure without returning early, so the calling test reports the missing name
        // and goes on.
        ADD_FAILURE() << name << " is not listed";
    }

    const fs::path folder = test::TempHome::path() / "open-dialog";
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(OpenDialogTest, OnlyMoviesCanBeChosenAndTheChosenOneTakesTheOpenRoad) {
    delegate->openDocument();
    QFileDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // A non-modal dialog leaves the other windows usable while it is open.
    EXPECT_FALSE(dialog->isModal());
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    // Folders open to show what is inside; of the files, only the movie.
    EXPECT_EQ(choosable(*dialog),
              (std::map<std::string, bool>{{"clip.mov", true}, {"holidays", true}, {"notes.txt", false}}));

    // The user clicks the text file (nothing happens), then the movie, then Open.
    const QPointer<QFileDialog> watched = dialog;
    QPushButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_NE(open, nullptr);
    clickItem(*dialog, "notes.txt");
    // The text file is listed but not selectable, so clicking it leaves Open disabled.
    EXPECT_FALSE(open->isEnabled());
    clickItem(*dialog, "clip.mov");
    ASSERT_TRUE(open->isEnabled());
    QTest::mouseClick(open, Qt::LeftButton);
    // windows is the fixture's record of windows asked to open files. Exactly one got the movie's
    // full path, with false as its flag.
    ASSERT_EQ(windows.windows.size(), 1u);
    EXPECT_EQ(windows.windows[0]->opened,
              (std::vector<std::pair<std::string, bool>>{{(folder / "clip.mov").string(), false}}));
    // The panel leaves the delegate's list as soon as the dialog accepts. The dialog object itself
    // is deleted only once pending events run.
    EXPECT_TRUE(delegate->openPanels().empty());
    test::processPendingEvents();
    EXPECT_TRUE(watched.isNull());  // the dialog went once it had returned
}

TEST_F(OpenDialogTest, CancellingOpensNothingAndEveryOpenMakesANewDialog) {
    delegate->openDocument();
    delegate->openDocument();
    const auto panels = delegate->openPanels();
    ASSERT_EQ(panels.size(), 2u);
    // Two calls give two separate dialogs, not one dialog shown again.
    EXPECT_NE(panels[0]->dialog(), panels[1]->dialog());
    panels[0]->dialog()->reject();
    panels[1]->dialog()->reject();
    // Rejecting both and running events empties the panel list. No window is asked for, and none
    // is created.
    test::processPendingEvents();
    EXPECT_TRUE(delegate->openPanels().empty());
    EXPECT_EQ(windows.asked, 0);
    EXPECT_TRUE(windows.windows.empty());
}

// The dialog lists no pipe or device (to Qt they are system files), but
// their names can still be typed in and taken with Return. Such a file then
// takes the open road to a window, which refuses it, and nothing reads it on
// the way: opening a pipe would wait for a writer, and the application would
// stop answering.
TEST_F(OpenDialogTest, APipeOrADeviceTypedInGoesToAWindowWithoutBeingRead) {
    const test::NamedPipe pipe(folder / "pipe.mov");
    // A link with a movie's name that points at a character device.
    fs::create_symlink("/dev/zero", folder / "zero.mov");
    auto e = environment();
    // Replaces the environment's file-type check with Services' own, so typed names go through the
    // application's real test.
    e.isAcceptableFileType = [](const fs::path& path) { return Services::isAcceptibleFileType(path); };
    // Replaces the delegate from SetUp so the new check takes effect.
    delegate = std::make_unique<AppDelegate>(std::move(e));

    for (const char* typed : {"pipe.mov", "zero.mov"}) {
        SCOPED_TRACE(typed);
        delegate->openDocument();
        QFileDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        // Neither the pipe nor the link appears, and the listing matches the folder without them.
        EXPECT_EQ(choosable(*dialog), (std::map<std::string, bool>{
                                          {"clip.mov", true}, {"holidays", true}, {"notes.txt", false}}));
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QString::fromLatin1(typed));
        QTest::keyClick(name, Qt::Key_Return);
        // Return accepts the typed name, and the panel is gone at once.
        EXPECT_TRUE(delegate->openPanels().empty());
    }
    EXPECT_EQ(windows.openedInAll(),
              (std::vector<std::pair<std::string, bool>>{{(folder / "pipe.mov").string(), false},
                                                         {(folder / "zero.mov").string(), false}}));
    // The named pipe saw no reader, so nothing opened it on the way to the window.
    EXPECT_FALSE(pipe.readerCame());
}

}  // namespace
}  // namespace qf
