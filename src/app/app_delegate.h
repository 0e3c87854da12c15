#pragma once

// AppDelegate: the application's start-up in its fixed order, and the entry
// points through which files and URLs from other programs reach it.
//
// Before launching finishes (applicationWillFinishLaunching): the move offer
// (nothing on this platform), the events of the desktop bus routed here, the
// handlers of the scripting events (make, open documents, get URL, and get,
// set, count and exists over the object model) installed
// and the scripting interface added to the bus service, and the registration
// as the user's handler of the OAuth URL scheme.
// Files given at launch then arrive through openFile.
// After launching (applicationDidFinishLaunching), in this order:
//   1. the earlier version's settings and history migrate;
//   2. the three default bit rates are written when "bitRate15" reads 0;
//   3. the video editor's share destination is installed;
//   4. the one-time install event is fired;
//   5. every change of the user defaults rewrites the shared defaults file,
//      which is written once now; from now on the defaults take in what
//      another instance (in another session of the user) writes to their
//      file as soon as it is written, and the accounts it stored or removed
//      are announced to the windows as this instance's own are;
//   6. the container is pruned of items older than three days;
//   7. the first main window opens unless one exists. While the video editor
//      runs, this waits 2.0 s (on the dispatch clock), and then opens one only
//      if there is still no main window.
// Then the updater's automatic checks start (they follow its settings; a
// newer version found is offered in a sheet).
//
// The delegate also owns the one preferences window, made on first use
// (openPreferences), and the Open dialogs (openDocument). The commands of
// the application's menu (Open…, Preferences…, Quit) are its operations
// (applicationCommands).
//
// Every movie from outside the windows takes one road, openMovieFile: a file
// the video editor rendered for an asset it made is matched to that asset by
// file identity, the asset's specifier is added to the reply of the scripting
// event being handled (when one is), and the movie opens as a temporary file
// when it lies inside the temporary folder.
//
// Everything runs on the main thread.

#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/twitter.h"
#include "app/application_menu.h"
#include "app/preferences/preference_pane.h"
#include "app/share_destination.h"
#include "app/shell_windows.h"
#include "app/updates/updater.h"
#include "platform/core/notification_center.h"
#include "platform/core/user_defaults.h"
#include "platform/qt/bus/application_events.h"
#include "platform/qt/sheet_presenter.h"
#include "platform/qt/user_defaults_watch.h"

namespace qf {

class ApplicationService;
class OpenPanel;
class PreferencesWindowController;
class EventManager;
class QFApplication;
struct ScriptingEvent;

class AppDelegate {
public:
    // The URL scheme through which the browser hands back the OAuth callback.
    static constexpr std::string_view urlScheme =
        Twitter::callbackURL.substr(0, Twitter::callbackURL.find("://"));
    static constexpr const char* desktopEntry = "com.brindlewick.quillframe.desktop";
    // The video editor and its trial, by the names they own on the bus.
    static constexpr const char* editorIdentifier = "com.apple.FinalCut";
    static constexpr const char* editorTrialIdentifier = "com.apple.FinalCutTrial";
    static constexpr std::chrono::milliseconds firstWindowDelayWhileEditorRuns{2000};

    using PathLookup = std::function<std::optional<std::filesystem::path>()>;

    // What the delegate works with; main() fills it in, tests give their own.
    struct Environment {
        // Every setting the delegate reads or writes (null: the steps that
        // need settings do nothing; the migration then uses the standard
        // user defaults).
        std::shared_ptr<UserDefaults> defaults;
        // The main windows (required).
        ShellWindows* windows = nullptr;
        // The application-group container and the application's support
        // folder (created when missing).
        PathLookup container;
        PathLookup applicationSupport;
        // Whether a file's type is a movie.
        std::function<bool(const std::filesystem::path& path)> isAcceptableFileType;
        // Whether a program owning this name runs (the session bus's
        // NameHasOwner); empty: nothing else runs.
        std::function<bool(const std::string& name)> isRunning;
        // The bus service whose events come here, and which carries the
        // scripting interface; null when running alone.
        ApplicationService* applicationService = nullptr;
        // The scripting object model: the make command registers assets in
        // it, and the open road matches files against them; null: neither.
        QFApplication* application = nullptr;
        // The manager of scripting events; null: EventManager::shared().
        EventManager* eventManager = nullptr;
        // The share destination's folder (none: not installed) and what it
        // names as the application's location.
        std::optional<std::filesystem::path> shareDestinationFolder;
        std::string applicationPath;
        QString shareDestinationTemplate = QString::fromLatin1(ShareDestination::defaultTemplate);
        // The version the install event names.
        std::string shortVersion;
        // The wall clock the prune measures age with.
        std::function<std::chrono::system_clock::time_point()> now;
        // Registers the application as the scheme's handler; empty: the
        // desktop's default-application list (registerDefaultURLSchemeHandler),
        // after a desktop entry for this executable is written when none is
        // installed (provideLaunchDesktopEntry).
        std::function<void(std::string_view scheme, std::string_view desktopEntry)> registerURLScheme;
        // Where alerts of the shell and the preferences show (null: message boxes).
        std::shared_ptr<SheetPresenter> sheets;
        // The updater the preferences and the automatic checks use (null: one
        // on defaults with this build's feed).
        std::shared_ptr<Updater> updater;
        // How the accounts list draws avatars (empty: it shows none).
        ImageIcon avatarIcon;
        // Ends the application (the Quit command) without asking the windows;
        // empty: QCoreApplication::exit(0).
        std::function<void()> quit;
        // The maker's support page the Help command opens (empty: there is
        // no Help command), and how a web page opens (empty: the desktop's
        // browser).
        std::string supportPage;
        std::function<void(const std::string& url)> openURL;
    };

    explicit AppDelegate(Environment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationWillFinishLaunching();
    void applicationDidFinishLaunching();

    // ---- events from other programs (and the launch's own arguments) -------
    // One request opens at most this many movies, each in a window.
    static constexpr std::size_t maximumMoviesPerRequest = 8;

    // A file to open; always accepted.
    bool openFile(const std::filesystem::path& path);
    // The files of one request (a launch's, the desktop's Open, a scripting
    // open event), in order, each through openMovieFile until
    // maximumMoviesPerRequest movies have opened. The files after that are
    // left out: how many goes to the system log and, in a sheet, to the
    // request's first window.
    void openFiles(const std::vector<std::filesystem::path>& paths);
    // A URL: the OAuth callback (a valid URL of the application's scheme)
    // goes to the client library, anything else is ignored.
    void handleURLEvent(const std::string& url);
    // Started again with nothing to open: the front window comes forward, or
    // a window opens when there is none.
    void activate();
    // openFiles, handleURLEvent and activate, for the bus service and the
    // launch's arguments.
    ApplicationEventHandlers eventHandlers();

    // Scripting events. Open documents ('aevt'/'odoc'): a file URL or a list
    // of them under '----', opened through openFiles while the reply is
    // current; anything else is refused (coercionFailed) and nothing opens.
    // Get URL ('GURL'/'GURL'): the text under '----' to handleURLEvent; none
    // is refused (parameterMissing), and so is anything but text
    // (coercionFailed).
    void handleOpenDocumentsEvent(const ScriptingEvent& event, ScriptingEvent& reply);
    void handleGetURLEvent(const ScriptingEvent& event, ScriptingEvent& reply);

    // A movie from outside the windows. When it is the media file of one of
    // the application's assets (same file, with the file's own extension):
    // the asset's specifier joins the current reply's '----' list (a value
    // already there that is not a list becomes its first item), the asset
    // leaves the list, "calledByFCPX" is set and the share destination goes;
    // the movie is then a temporary file if it lies inside the temporary
    // folder. An available window (made when needed) opens it when it serves
    // a sharing request or the file is a movie, and refuses it with the
    // cannot-open sheet, unread, when it is a pipe, a device or a socket; that
    // window is returned then, else null.
    std::shared_ptr<ShellWindow> openMovieFile(const std::filesystem::path& path);

    // ---- the Open dialog ----------------------------------------------------
    // Shows a new Open dialog without waiting for it; the file chosen with OK
    // takes openMovieFile, a cancel does nothing.
    void openDocument();
    // Whether the Open dialog lets the user choose item: a movie. (Folders
    // stay open for browsing; they are never chosen.)
    bool panelShouldEnableURL(const std::filesystem::path& item) const;
    // The Open dialogs on screen, oldest first.
    std::vector<OpenPanel*> openPanels() const;

    // Opens the support page in the browser (nothing without one).
    void showHelp();

    // Open…, Preferences… (no pane chosen), Help (when there is a support
    // page) and Quit. They do nothing once the delegate is gone.
    ApplicationCommands applicationCommands();

    // ---- housekeeping -----------------------------------------------------
    void transferOldDefaultsAndHistory();
    void updateSharedDefaults();
    void pruneContainer();
    ShareDestination::Result copyFCPDest();
    bool removeFCPDest();
    // Clears "calledByFCPX" in the defaults, then installs the file again.
    ShareDestination::Result reinstallFCPDest();

    // ---- preferences ------------------------------------------------------
    // Makes the preferences window on first use, selects the pane with that
    // identifier ("accounts", "fcpxdest", "updates") when one is given, shows
    // the window and centres it on its screen, every time. The main window's
    // accounts menu asks for "accounts"; the menu item asks for none.
    void openPreferences(const std::optional<std::string>& identifier = std::nullopt);
    // Null until the window is first opened.
    PreferencesWindowController* preferencesController() const { return preferencesController_.get(); }

    const std::shared_ptr<Updater>& updater() const { return updater_; }

    const std::shared_ptr<UserDefaults>& defaults() const { return defaults_; }

private:
    EventManager& eventManager() const;
    // The end of openFiles: count of the request's total files were left out;
    // its first window (null when none opened) gets the sheet.
    void reportFilesLeftOut(std::size_t count, std::size_t total, const std::shared_ptr<ShellWindow>& window);
    void installScriptingEventHandlers();
    void removeScriptingEventHandlers();
    // Matches path against the assets; the asset's position or nullopt.
    std::optional<std::size_t> matchingAsset(const std::filesystem::path& path) const;
    void writeDefaultBitRates();
    void fireInstallEvent();
    void observeDefaults();
    void openFirstWindow();
    void startUpdateChecks();
    bool editorRunning() const;
    std::optional<ShareDestination> shareDestination() const;

    Environment environment_;
    std::shared_ptr<UserDefaults> defaults_;
    std::optional<ObserverToken> defaultsObserver_;
    std::unique_ptr<UserDefaultsWatch> defaultsWatch_;
    std::shared_ptr<SheetPresenter> sheets_;
    std::shared_ptr<Updater> updater_;
    std::unique_ptr<PreferencesWindowController> preferencesController_;
    std::vector<std::shared_ptr<OpenPanel>> openPanels_;
    bool scriptingHandlersInstalled_ = false;
    // Scheduled work holds it weakly and does nothing once the delegate is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace qf
