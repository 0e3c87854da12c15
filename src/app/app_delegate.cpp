/*
 * Drives the application's launch in two phases and routes outside requests to a few entry points.
 * The constructor fills each empty hook of the Environment (clock, quit, URL-scheme registration,
 * sheets, updater) with a default, so later code calls them unchecked. Files from the bus,
 * scripting events, the Open dialog and launch arguments reach openMovieFile, which may also
 * update the asset list and the current scripting reply. Each callback given out or scheduled
 * holds a weak reference to lifetime_ and returns once it is gone, and the destructor takes back
 * the observer, scripting handlers and update checks that capture this.
 */
#include "app/app_delegate.h"

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>

#include "api/core/chirp.h"
#include "api/core/url.h"
#include "app/analytics.h"
#include "app/container_prune.h"
#include "app/launch_desktop_entry.h"
#include "app/migration.h"
#include "app/move_to_applications.h"
#include "app/open_panel.h"
#include "app/preferences/preferences.h"
#include "app/scripting/object_model_events.h"
#include "app/scripting/qf_application.h"
#include "app/scripting/qf_make_command.h"
#include "app/scripting/scripting_definition.h"
#include "app/services.h"
#include "app/shared_defaults.h"
#include "app/updates/update_alerts.h"
#include "platform/core/dispatch.h"
#include "platform/core/event_manager.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/regular_file.h"
#include "platform/core/system_log.h"
#include "platform/qt/bus/application_service.h"
#include "platform/qt/bus/scripting_adaptor.h"
#include "platform/qt/desktop/url_scheme_registration.h"
#include "video/export_settings.h"

namespace qf {

// defaults_ and both fallbacks read environment_ after it has been moved in, and Updater::make
// reads defaults_; this works because environment_, defaults_, sheets_ and updater_ are declared
// in that order.
AppDelegate::AppDelegate(Environment environment)
    : environment_(std::move(environment)),
      defaults_(environment_.defaults),
      sheets_(environment_.sheets ? environment_.sheets : makeMessageBoxPresenter()),
      updater_(environment_.updater ? environment_.updater : Updater::make(defaults_)) {
    // pruneContainer subtracts containerItemLifetime from this clock, so a fixed clock gives a
    // fixed cutoff.
    if (!environment_.now) environment_.now = [] { return std::chrono::system_clock::now(); };
    // Ends the event loop without asking the windows (Qt's quit() would ask
    // each to close, and a window holding a movie asks the user first); the
    // shutdown then closes them without asking.
    if (!environment_.quit) environment_.quit = [] { QCoreApplication::exit(0); };
    // The desktop entry is provided before the scheme is registered, because the registration
    // names that entry.
    if (!environment_.registerURLScheme) {
        environment_.registerURLScheme = [](std::string_view scheme, std::string_view entry) {
            provideLaunchDesktopEntry(entry);
            registerDefaultURLSchemeHandler(scheme, entry);
        };
    }
}

// Handlers given out by eventHandlers() do nothing from now on.
AppDelegate::~AppDelegate() {
    // The token exists only once observeDefaults has run; removing it first stops defaults
    // notifications from reaching the delegate while it is torn down.
    if (defaultsObserver_) NotificationCenter::defaultCenter().removeObserver(*defaultsObserver_);
    // The scripting handlers capture this, so they must leave the event manager before the
    // delegate goes.
    removeScriptingEventHandlers();
    // updater_ is shared and can outlive the delegate, so its automatic checks, whose callback
    // captures this, are stopped here.
    updater_->stopAutomaticChecks();
}

// The scripting handlers are in place before the bus service receives the event handlers and the
// scripting interface, so events arriving through the service find them; the URL scheme is
// registered last.
void AppDelegate::applicationWillFinishLaunching() {
    moveToApplicationsFolderIfNecessary();
    installScriptingEventHandlers();
    if (environment_.applicationService) {
        environment_.applicationService->setHandlers(eventHandlers());
        addScriptingInterface(*environment_.applicationService, eventManager());
    }
    environment_.registerURLScheme(urlScheme, desktopEntry);
}

// Migration runs first so that later steps see the old version's settings: a bit rate carried over
// makes bitRate15 non-zero, which keeps writeDefaultBitRates from overwriting it.
void AppDelegate::applicationDidFinishLaunching() {
    transferOldDefaultsAndHistory();
    writeDefaultBitRates();
    copyFCPDest();
    fireInstallEvent();
    observeDefaults();
    pruneContainer();
    openFirstWindow();
    startUpdateChecks();
}

// ---- events ---------------------------------------------------------------

bool AppDelegate::openFile(const std::filesystem::path& path) {
    // openMovieFile's result is discarded, so this is true even when no window took the file.
    openMovieFile(path);
    return true;
}

// Only files that got a window count toward maximumMoviesPerRequest, and the limit is checked
// before each file is tried. With 10 movies that all open, paths 0 to 7 open; then at i = 8 the
// report says 2 of 10 were left out. With exactly 8 paths, the loop ends without a report.
void AppDelegate::openFiles(const std::vector<std::filesystem::path>& paths) {
    std::shared_ptr<ShellWindow> first;
    std::size_t opened = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (opened == maximumMoviesPerRequest) {
            reportFilesLeftOut(paths.size() - i, paths.size(), first);
            return;
        }
        // A file no window took neither counts nor ends the request, so later files still get
        // their turn.
        if (auto window = openMovieFile(paths[i])) {
            ++opened;
            if (!first) first = std::move(window);
        }
    }
}

void AppDelegate::reportFilesLeftOut(std::size_t count, std::size_t total,
                                     const std::shared_ptr<ShellWindow>& window) {
    systemLog("Open: " + std::to_string(count) + " of " + std::to_string(total) +
              " files left out; one request opens at most " + std::to_string(maximumMoviesPerRequest) +
              " movies");
    // Texts are looked up under the "AppDelegate" translation context. A count of 1 picks the
    // singular text and any other count the %1 form. The sheet has no parent window when nothing
    // opened.
    const auto text = [](const char* english) { return QCoreApplication::translate("AppDelegate", english); };
    sheets_->present(
        window ? window->widget() : nullptr,
        Sheet{
            Sheet::Style::warning,
            text("Quillframe opened only the first %1 movies.").arg(maximumMoviesPerRequest),
            count == 1
                ? text("1 more file given with them was left out. Open it on its own.")
                : text("%1 more files given with them were left out. Open them a few at a time.").arg(count),
            {}},
        nullptr);
}

// The scheme is the text before the first "://" and must equal urlScheme exactly, so a string with
// another scheme or with no "://" returns here; isURL then drops text of the right scheme that
// still cannot form a URL.
void AppDelegate::handleURLEvent(const std::string& url) {
    const auto separator = url.find("://");
    if (separator == std::string::npos || std::string_view(url).substr(0, separator) != urlScheme) return;
    if (!isURL(url)) return;  // no URL can be made of it
    Chirp::handleOpenURL(url);
}

void AppDelegate::activate() {
    if (environment_.windows->hasMainWindow()) {
        environment_.windows->bringToFront();
    } else {
        environment_.windows->getAvailableWindow();
    }
}

// Each handler copies a weak reference to lifetime_, and lock() yields null once the delegate's
// members are destroyed, so handlers the bus service keeps after that return without touching
// this.
ApplicationEventHandlers AppDelegate::eventHandlers() {
    std::weak_ptr<int> alive = lifetime_;
    return {
        [this, alive](const std::vector<std::filesystem::path>& paths) {
            if (alive.lock()) openFiles(paths);
        },
        [this, alive](const std::string& url) {
            if (alive.lock()) handleURLEvent(url);
        },
        [this, alive] {
            if (alive.lock()) activate();
        },
    };
}

// ---- scripting events -------------------------------------------------------

EventManager& AppDelegate::eventManager() const {
    // Resolved on every call, so installation and removal reach the same manager as long as
    // environment_.eventManager is unchanged.
    return environment_.eventManager ? *environment_.eventManager : EventManager::shared();
}

// The make handler captures the QFApplication pointer rather than this. The flag lets the
// destructor skip removal when launching never reached this point.
void AppDelegate::installScriptingEventHandlers() {
    using namespace scripting;
    EventManager& events = eventManager();
    events.setEventHandler(
        Event::internetSuite, Event::getURL,
        [this](const ScriptingEvent& event, ScriptingEvent& reply) { handleGetURLEvent(event, reply); });
    events.setEventHandler(Event::requiredSuite, Event::openDocuments,
                           [this](const ScriptingEvent& event, ScriptingEvent& reply) {
                               handleOpenDocumentsEvent(event, reply);
                           });
    if (QFApplication* application = environment_.application) {
        events.setEventHandler(Event::coreSuite, Event::make,
                               [application](const ScriptingEvent& event, ScriptingEvent& reply) {
                                   handleMakeEvent(*application, event, reply);
                               });
        installObjectModelEventHandlers(events, *application);
    }
    scriptingHandlersInstalled_ = true;
}

// Tests environment_.application as installation did, so only the handlers that were added are
// removed.
void AppDelegate::removeScriptingEventHandlers() {
    if (!scriptingHandlersInstalled_) return;
    using namespace scripting;
    EventManager& events = eventManager();
    events.removeEventHandler(Event::internetSuite, Event::getURL);
    events.removeEventHandler(Event::requiredSuite, Event::openDocuments);
    if (environment_.application) {
        events.removeEventHandler(Event::coreSuite, Event::make);
        removeObjectModelEventHandlers(events);
    }
}

// A list under '----' is taken item by item; any other descriptor becomes a one-item list through
// single. All paths are collected before any opens, so one item that is not a valid local file URL
// fails the event and nothing opens.
void AppDelegate::handleOpenDocumentsEvent(const ScriptingEvent& event, ScriptingEvent& reply) {
    const EventDescriptor* direct = event.parameter(Keyword::directObject);
    if (direct == nullptr) {
        return reply.setError(ScriptError::parameterMissing, "The documents to open ('----') are missing");
    }
    const EventDescriptor::List single{*direct};
    const EventDescriptor::List& items = direct->listItems() ? *direct->listItems() : single;
    std::vector<std::filesystem::path> paths;
    for (const EventDescriptor& item : items) {
        const std::string* url = item.urlString();
        auto path = url != nullptr && isURL(*url) ? localPathForFileURL(*url) : std::nullopt;
        if (!path)
            return reply.setError(ScriptError::coercionFailed,
                                  "The documents to open must be local file URLs");
        paths.push_back(std::move(*path));
    }
    openFiles(paths);
}

// Only text under '----' is accepted here. handleURLEvent then silently ignores a URL of another
// scheme, and the reply carries no error for it.
void AppDelegate::handleGetURLEvent(const ScriptingEvent& event, ScriptingEvent& reply) {
    const EventDescriptor* direct = event.parameter(Keyword::directObject);
    if (direct == nullptr)
        return reply.setError(ScriptError::parameterMissing, "The URL ('----') is missing");
    const std::string* url = direct->stringValue();
    if (url == nullptr) {
        return reply.setError(ScriptError::coercionFailed, "The URL ('----') must be text");
    }
    handleURLEvent(*url);
}

// extension() keeps the dot, so "/tmp/a/clip.mov" gives ".mov" and "mov" is appended to each
// asset's principalURL; a path with no extension passes an empty one. The first asset whose
// candidate is the same file as path wins, judged by urlIsSameFile rather than by text.
std::optional<std::size_t> AppDelegate::matchingAsset(const std::filesystem::path& path) const {
    const std::string extension = path.extension().string();
    const auto& assets = environment_.application->assets();
    for (std::size_t i = 0; i < assets.size(); ++i) {
        const auto candidate = appendingPathExtension(assets[i]->principalURL(),
                                                      extension.empty() ? extension : extension.substr(1));
        if (urlIsSameFile(candidate.string(), path.string())) return i;
    }
    return std::nullopt;
}

// temporary becomes true only for a file matched to an asset that lies inside the temporary
// folder; every other file opens as not temporary.
std::shared_ptr<ShellWindow> AppDelegate::openMovieFile(const std::filesystem::path& path) {
    bool temporary = false;
    if (QFApplication* application = environment_.application) {
        if (const auto index = matchingAsset(path)) {
            ScriptingEvent* reply = eventManager().currentReplyEvent();
            const EventDescriptor* answered = reply ? reply->parameter(Keyword::directObject) : nullptr;
            EventDescriptor::List items;
            // An existing answer is kept: a list gives its items, any other value becomes the
            // first item, and the new specifier goes after them. An asset with no specifier adds
            // nothing.
            if (answered != nullptr) {
                items = answered->listItems() ? *answered->listItems() : EventDescriptor::List{*answered};
            }
            if (const auto specifier = application->assets()[*index]->objectSpecifier()) {
                items.push_back(specifier->descriptor());
            }
            // Without a current reply the specifier is dropped, but the asset is still removed and
            // the setting and share destination still change.
            if (reply) reply->setParameter(Keyword::directObject, EventDescriptor::list(std::move(items)));
            // Removal comes after the specifier was read from the same index, since removing
            // shifts later positions.
            application->removeFromAssetsAtIndex(static_cast<std::ptrdiff_t>(*index));
            if (defaults_) defaults_->set(ShareDestination::calledByEditorKey, true);
            removeFCPDest();
            // The windows delete a temporary file once none shows it: only ever one of ours.
            const auto folder = Services::tempDirURL();
            temporary = folder && isInsideFolder(path, *folder);
        }
    }
    // getAvailableWindow may make a window here, before the checks below decide whether the file
    // opens at all.
    std::shared_ptr<ShellWindow> window = environment_.windows->getAvailableWindow();
    if (!window) return nullptr;
    // A pipe, a device or a socket is no movie, but it goes to the window all
    // the same, which says that it cannot be opened (without reading it).
    if (window->isSharer() || fileKind(path) == FileKind::special ||
        (environment_.isAcceptableFileType && environment_.isAcceptableFileType(path))) {
        // A sharing window takes any file, and a special file goes in to be refused unread. Any
        // other file needs isAcceptableFileType, and when that is empty, no such file opens.
        window->openVideo(path, temporary);
        return window;
    }
    // Null means no window took the file, and openFiles does not count it.
    return nullptr;
}

// ---- the Open dialog and the menu's commands ------------------------------------

void AppDelegate::openDocument() {
    // The filter calls panelShouldEnableURL through this. openPanels_ owns the panel from the push
    // below until its completion runs.
    auto panel = std::make_shared<OpenPanel>(
        [this](const std::filesystem::path& item) { return panelShouldEnableURL(item); });
    std::weak_ptr<int> alive = lifetime_;
    // The completion finds its panel by raw pointer, because capturing the shared pointer would
    // let the panel keep itself alive through its own callback.
    panel->begin([this, alive, shown = panel.get()](const std::optional<std::filesystem::path>& chosen) {
        // Main thread, inside the dialog's own signal.
        if (!alive.lock()) return;
        const auto found = std::find_if(openPanels_.begin(), openPanels_.end(),
                                        [shown](const auto& panel) { return panel.get() == shown; });
        if (found != openPanels_.end()) {
            // Destroyed on a later turn of the main queue, once the dialog has returned.
            DispatchQueue::main()->async([closed = std::shared_ptr<OpenPanel>(*found)] {});
            // Erasing alone would free the panel inside its own signal; the copy held by the
            // queued empty block keeps the last reference until then.
            openPanels_.erase(found);
        }
        // A cancel passes nullopt, so only the bookkeeping above runs.
        if (chosen) openMovieFile(*chosen);
    });
    openPanels_.push_back(std::move(panel));
}

// Without isAcceptableFileType, no file can be chosen.
bool AppDelegate::panelShouldEnableURL(const std::filesystem::path& item) const {
    return environment_.isAcceptableFileType && environment_.isAcceptableFileType(item);
}

// The pointers stay owned by openPanels_ and must not be kept past a dialog's completion.
std::vector<OpenPanel*> AppDelegate::openPanels() const {
    std::vector<OpenPanel*> panels;
    for (const auto& panel : openPanels_) panels.push_back(panel.get());
    return panels;
}

// An empty support page does nothing; otherwise an injected openURL takes precedence over the
// desktop browser.
void AppDelegate::showHelp() {
    if (environment_.supportPage.empty()) return;
    if (environment_.openURL) {
        environment_.openURL(environment_.supportPage);
    } else {
        openInBrowser(environment_.supportPage);
    }
}

// The fourth member, showHelp, stays empty unless a support page exists, so there is no Help
// command without one. Quit calls environment_.quit, which the constructor always sets.
ApplicationCommands AppDelegate::applicationCommands() {
    std::weak_ptr<int> alive = lifetime_;
    ApplicationCommands commands{
        [this, alive] {
            if (alive.lock()) openDocument();
        },
        [this, alive] {
            if (alive.lock()) openPreferences();
        },
        [this, alive] {
            if (alive.lock()) environment_.quit();
        },
        {},
    };
    if (!environment_.supportPage.empty()) {
        commands.showHelp = [this, alive] {
            if (alive.lock()) showHelp();
        };
    }
    return commands;
}

// ---- the launch's steps -----------------------------------------------------

void AppDelegate::transferOldDefaultsAndHistory() {
    // No container means nothing to migrate. The migration writes into defaults_, or into the
    // standard defaults when it is null, and calls back updateSharedDefaults to write the shared
    // file.
    const auto container = environment_.container ? environment_.container() : std::nullopt;
    if (!container) return;
    const std::shared_ptr<UserDefaults> target = defaults_ ? defaults_ : UserDefaults::standard();
    qf::transferOldDefaultsAndHistory(*container, *target, environment_.applicationSupport,
                                      [this] { updateSharedDefaults(); });
}

// When bitRate15 holds any non-zero value, such as one the migration just moved, all three are
// left alone. Otherwise the three are written together and synchronized at once.
void AppDelegate::writeDefaultBitRates() {
    if (!defaults_ || defaults_->integerForKey(std::string(DefaultNames::bitRate15)) != 0) return;
    defaults_->set(std::string(DefaultNames::bitRate15), BitRates::under15);
    defaults_->set(std::string(DefaultNames::bitRate1560), BitRates::from15To60);
    defaults_->set(std::string(DefaultNames::bitRate60), BitRates::over60);
    defaults_->synchronize();
}

// A new ShareDestination is built on each call from the current folder, path and template; no
// folder means none.
std::optional<ShareDestination> AppDelegate::shareDestination() const {
    if (!environment_.shareDestinationFolder) return std::nullopt;
    return ShareDestination(*environment_.shareDestinationFolder, environment_.applicationPath,
                            environment_.shareDestinationTemplate);
}

// defaults_ may be null here and is passed as a raw pointer; without a folder, the result is
// failed.
ShareDestination::Result AppDelegate::copyFCPDest() {
    const auto destination = shareDestination();
    return destination ? destination->copy(defaults_.get()) : ShareDestination::Result::failed;
}

ShareDestination::Result AppDelegate::reinstallFCPDest() {
    if (defaults_) defaults_->set(ShareDestination::calledByEditorKey, false);
    return copyFCPDest();
}

// With no folder nothing was installed, so the result is true.
bool AppDelegate::removeFCPDest() {
    const auto destination = shareDestination();
    return !destination || destination->remove();
}

// The name holds the version, so each distinct shortVersion is recorded once and a new version
// fires again; with null defaults, Analytics records nothing.
void AppDelegate::fireInstallEvent() {
    Analytics(defaults_).fireOneTimeEvent(Analytics::installEventName(environment_.shortVersion));
}

// Repeated calls add no second observer or watch, but each call rewrites the shared defaults.
void AppDelegate::observeDefaults() {
    if (!defaultsObserver_) {
        std::weak_ptr<int> alive = lifetime_;
        // On the thread that changed the defaults; changes another instance
        // made are taken in on the main thread.
        defaultsObserver_ = NotificationCenter::defaultCenter().addObserverForName(
            std::string(UserDefaults::didChangeNotification),
            [this, alive](const Notification& notification) {
                if (!alive.lock()) return;
                updateSharedDefaults();
                Twitter::announceAccountsChangedElsewhere(notification);
            });
    }
    // The watch that takes in another instance's writes needs defaults to follow; without
    // defaults_, none is made.
    if (defaults_ && !defaultsWatch_) defaultsWatch_ = std::make_unique<UserDefaultsWatch>(defaults_);
    updateSharedDefaults();
}

// Without a container, the shared file is not written; defaults_ may be null and is passed as it
// is.
void AppDelegate::updateSharedDefaults() {
    const auto container = environment_.container ? environment_.container() : std::nullopt;
    if (container) qf::updateSharedDefaults(*container, defaults_.get());
}

void AppDelegate::pruneContainer() {
    const auto container = environment_.container ? environment_.container() : std::nullopt;
    // The cutoff is now minus containerItemLifetime: with a three-day lifetime and now at noon,
    // items older than noon three days earlier go.
    if (container) qf::pruneContainer(*container, environment_.now() - containerItemLifetime);
}

bool AppDelegate::editorRunning() const {
    const auto& isRunning = environment_.isRunning;
    // An empty isRunning counts as nothing running, so the first window opens at once; either
    // identifier running is enough.
    return isRunning && (isRunning(editorIdentifier) || isRunning(editorTrialIdentifier));
}

void AppDelegate::openFirstWindow() {
    ShellWindows& windows = *environment_.windows;
    if (windows.hasMainWindow()) return;  // files given at launch have opened theirs
    if (!editorRunning()) {
        windows.getAvailableWindow();
        return;
    }
    std::weak_ptr<int> alive = lifetime_;
    // With the 2000 ms delay, a movie sent within those two seconds opens its own window, and the
    // recheck then keeps a second window from appearing.
    DispatchQueue::main()->asyncAfter(firstWindowDelayWhileEditorRuns, [this, alive] {
        // Main queue. A movie that arrived meanwhile has its window already.
        if (alive.lock() && !environment_.windows->hasMainWindow())
            environment_.windows->getAvailableWindow();
    });
}

void AppDelegate::startUpdateChecks() {
    std::weak_ptr<int> alive = lifetime_;
    // Results are presented through sheets_ with no parent window, together with updater_'s
    // current version.
    updater_->startAutomaticChecks([this, alive](const UpdateCheck& check) {
        // Main queue.
        if (alive.lock()) presentUpdateCheck(check, updater_->currentVersion(), *sheets_, nullptr);
    });
}

// ---- preferences --------------------------------------------------------------

void AppDelegate::openPreferences(const std::optional<std::string>& identifier) {
    // The controller is made once and kept. Its reinstall hook captures this, which stays valid
    // because the delegate owns the controller.
    if (!preferencesController_) {
        PreferencePaneServices services;
        services.sheets = sheets_;
        services.updater = updater_;
        services.shareDestination.reinstall = [this] { return reinstallFCPDest(); };
        services.shareDestination.folder = environment_.shareDestinationFolder;
        services.avatarIcon = environment_.avatarIcon;
        preferencesController_ = makePreferencesWindow(services);
        // Adds the application commands to the preferences window as shortcuts only, each guarded
        // by lifetime_ like the menu's.
        addApplicationCommands(*preferencesController_->window(), applicationCommands(),
                               CommandPlacement::shortcutsOnly);
    }
    // Selecting, showing and centring happen on every call, so reopening the window moves it back
    // to the centre.
    if (identifier) preferencesController_->selectControllerWithIdentifier(*identifier);
    preferencesController_->showWindow();
    preferencesController_->centre();
}

}  // namespace qf
