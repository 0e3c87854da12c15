// Quillframe end to end: real quillframe processes on a private session bus,
// in the temporary home, on the offscreen platform, with the loopback fake
// playing the service and a script playing the browser. The UI agent loaded
// into each process reports what a user would see (windows and their titles,
// the system log) and presses keys and buttons as a user would.

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include "accounts/twitter.h"
#include "platform/core/file_url.h"
#include "platform/core/locations.h"
#include "platform/core/property_list.h"
#include "platform/core/user_defaults.h"
#include "support/bus/private_bus.h"
#include "support/fake_service/fake_service.h"
#include "support/named_pipe.h"
#include "support/permission_bits.h"
#include "support/process.h"
#include "support/temp_home.h"
#include "support/ui_agent/driven_application.h"
#include "video/movie_fixtures.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using test::DrivenApplication;
using test::Movie;
using namespace std::chrono_literals;

const std::string busName = "com.brindlewick.quillframe";
const std::string noBusLine = "No session bus: Quillframe runs as a lone instance";
const std::string objectPath = "/com/brindlewick/quillframe";

// A copy of a test movie under a name of its own.
fs::path movieNamed(const std::string& name, Movie movie = Movie::noAudio) {
    fs::path file = test::TempHome::path() / "movies" / name;
    fs::create_directories(file.parent_path());
    fs::copy_file(test::movie(movie), file, fs::copy_options::overwrite_existing);
    return file;
}

// Whether the application said in the system log that it runs alone.
bool runsAlone(const DrivenApplication& application) {
    for (const std::string& line : application.systemLog()) {
        if (line.ends_with(": Quillframe runs as a lone instance")) return true;
    }
    return false;
}

// Waits (a bounded time) for something another process does to show on disk.
bool eventually(const std::function<bool()>& done, std::chrono::seconds timeout = 30s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The screen names of a stored list of accounts ("accounts").
std::vector<std::string> screenNamesIn(const std::optional<PropertyValue>& accounts) {
    std::vector<std::string> names;
    const PropertyValue::Array* list = accounts ? accounts->array() : nullptr;
    for (const PropertyValue& account : list ? *list : PropertyValue::Array{}) {
        const PropertyValue* name = account.find("screenName");
        names.push_back(name != nullptr && name->string() != nullptr ? *name->string() : "?");
    }
    return names;
}

class QuillframeProcess : public ::testing::Test {
protected:
    QuillframeProcess() {
        // The service as far as a launch and an account's logon reach it:
        // the short-URL configuration (with an application-only token) and
        // the three-legged logon of "alice".
        service.addConsumer(std::string(Twitter::consumerKey()), std::string(Twitter::consumerSecret()));
        service.addBearerToken("AAAA-bearer");
        service.addToken("request-token", "request-secret");
        service.routeStatic("POST", "/oauth2/token", 200,
                            R"({"token_type":"bearer","access_token":"AAAA-bearer"})");
        service.routeStatic("GET", "/1.1/help/configuration.json", 200,
                            R"({"short_url_length": 23, "short_url_length_https": 23})");
        service.routeStatic(
            "POST", "/oauth/request_token", 200,
            "oauth_token=request-token&oauth_token_secret=request-secret&oauth_callback_confirmed=true",
            "application/x-www-form-urlencoded");
        // The verifier tells whose logon it is: the first is alice's, any later one bob's.
        service.route("POST", "/oauth/access_token",
                      [](const test::RecordedRequest& request, httplib::Response& response) {
                          const bool alice = request.oauthParameter("oauth_verifier") == "verifier-1";
                          response.set_content(
                              alice
                                  ? "oauth_token=5678-alice&oauth_token_secret=alice-secret&screen_name=alice"
                                  : "oauth_token=6789-bob&oauth_token_secret=bob-secret&screen_name=bob",
                              "application/x-www-form-urlencoded");
                      });

        // The browser: it says what it was asked to open on standard output,
        // which is the application's.
        fs::create_directories(browserFolder);
        std::ofstream(browserFolder / "xdg-open") << "#!/bin/sh\necho \"browser: $1\"\n";
        fs::permissions(browserFolder / "xdg-open", fs::perms::owner_all);

        if (!fs::exists(systemData / "mime")) {
            fs::create_directories(systemData);
            fs::create_directory_symlink("/usr/share/mime", systemData / "mime");
        }
    }

    void SetUp() override {
        // Each test starts as a first launch of its own.
        fs::remove(settingsFile);
        fs::remove_all(test::TempHome::path() / "data");
        fs::create_directories(test::TempHome::path() / "data");
    }

    test::Environment environment() const {
        test::Environment e = bus.environment();
        e["QT_QPA_PLATFORM"] = "offscreen";
        e["QUILLFRAME_SERVICE_URL"] = service.root();
        // Nothing leaves the machine (the accounts list fetches avatars from
        // the service's web site): every host but the loopback is behind a
        // proxy that is not there.
        e["http_proxy"] = e["https_proxy"] = "http://127.0.0.1:9";
        e["PATH"] = browserFolder.string() + ":" + std::getenv("PATH");
        // The system's data without its application entries: only the MIME
        // database, so that no entry installed on the machine counts.
        e["XDG_DATA_DIRS"] = systemData.string();
        return e;
    }

    // The desktop's tools as a desktop without a desktop environment of its
    // own runs them (xdg-utils' generic way).
    test::Environment desktopToolsEnvironment() const {
        test::Environment e = environment();
        for (const char* name :
             {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
              "GNOME_DESKTOP_SESSION_ID", "BROWSER", "WAYLAND_DISPLAY"}) {
            e[name] = "";
        }
        e["DISPLAY"] = ":quillframe-test";  // said to be there; nothing draws on it
        return e;
    }

    std::unique_ptr<DrivenApplication> start(std::vector<std::string> arguments,
                                             const test::Environment& extra = {}) const {
        arguments.insert(arguments.begin(), QF_QUILLFRAME);
        test::Environment e = environment();
        for (const auto& [name, value] : extra) e[name] = value;
        auto application = DrivenApplication::start(arguments, e);
        EXPECT_NE(application, nullptr);
        return application;
    }

    // A later launch as the file manager or the browser makes it: it must
    // hand its arguments over and end at once, without a window.
    void launchAgain(const std::vector<std::string>& arguments) const {
        const auto later = start(arguments);
        ASSERT_NE(later, nullptr);
        EXPECT_EQ(later->waitForExit(), 0);
        EXPECT_EQ(later->windowLines(), std::vector<std::string>{});
    }

    // The desktop's own way: org.freedesktop.Application.Open from outside.
    void openFromTheDesktop(const std::string& uri) const {
        openFromTheDesktop(std::vector<std::string>{uri});
    }
    void openFromTheDesktop(const std::vector<std::string>& uris) const {
        std::string list;
        for (const std::string& uri : uris) list += (list.empty() ? "['" : ", '") + uri + "'";
        const auto called =
            test::runProcess({"gdbus", "call", "--session", "--dest", busName, "--object-path", objectPath,
                              "--method", "org.freedesktop.Application.Open", list + "]", "{}"},
                             bus.environment());
        EXPECT_EQ(called.status, 0) << called.error;
        EXPECT_EQ(called.output, "()\n");
    }

    bool busNameOwned() const {
        const auto asked = test::runProcess(
            {"gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner", busName},
            bus.environment());
        return asked.output == "(true,)\n";
    }

    // A scripting event sent to the running instance, as a peer sends it.
    test::ProcessResult sendEvent(const char* suite, const char* event, const std::string& parameters) const {
        return test::runProcess(
            {"gdbus", "call", "--session", "--dest", busName, "--object-path", objectPath, "--method",
             "com.brindlewick.quillframe.Scripting.SendEvent", suite, event, parameters},
            bus.environment());
    }
    // The open event for one file, as a peer sends it.
    test::ProcessResult openEvent(const fs::path& file) const {
        return sendEvent("aevt", "odoc", "{'----': <[<('furl', <'" + fileURLForPath(file) + "'>)>]>}");
    }
    // The video editor's first step: it makes an asset called `name`, then
    // asks where to render its movie (the asset is "quillframe-<name>").
    std::optional<fs::path> makeAsset(const std::string& name) const {
        const auto made =
            sendEvent("core", "crel", "{'kocl': <('type', <'QFas'>)>, 'prdt': <{'pnam': <'" + name + "'>}>}");
        EXPECT_EQ(made.status, 0) << made.error;
        return made.status == 0 ? assetFolder("quillframe-" + name) : std::nullopt;
    }

    // Where the running Quillframe wants the movie of its asset called name
    // rendered: the folder of the asset's location information, read as a
    // video editor reads it.
    std::optional<fs::path> assetFolder(const std::string& name) const {
        const auto asked = test::runProcess(
            {"gdbus", "call", "--session", "--dest", busName, "--object-path", objectPath, "--method",
             "com.brindlewick.quillframe.Scripting.SendEvent", "core", "getd",
             "{'----': <('obj ', <{'want': <('type', <'prop'>)>, 'from': <('obj ', <{'want': <('type', "
             "<'QFas'>)>, 'from': <('null', <@ay []>)>, 'form': <('enum', <'name'>)>, 'seld': <'" +
                 name + "'>}>)>, 'form': <('enum', <'prop'>)>, 'seld': <('prop', <'QFli'>)>}>)>}"},
            bus.environment());
        EXPECT_EQ(asked.status, 0) << asked.error;
        std::smatch folder;
        if (!std::regex_search(asked.output, folder, std::regex("<'folder'>, <'([^']*)'>")))
            return std::nullopt;
        return localPathForFileURL(folder[1].str());
    }

    // The exported movies in the temporary folder, whichever instance's.
    static std::vector<fs::path> exportsIn(const fs::path& folder) {
        std::vector<fs::path> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.path().extension() == ".mp4") found.push_back(entry.path());
        }
        return found;
    }

    // A launch with the movie called name into an emptied temporary folder,
    // once its window exports the selection (as soon as the movie is rated):
    // that export in `exported`. Null when it does not get so far.
    std::unique_ptr<DrivenApplication> startExporting(const std::string& name, fs::path& exported) const {
        const fs::path folder = applicationTemporaryDirectory().value();
        for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
        auto application = start({movieNamed(name, Movie::steady).string()});
        std::vector<fs::path> found;
        if (!application || !application->waitFor("title 1 " + name) ||
            !eventually([&] { return !(found = exportsIn(folder)).empty(); })) {
            ADD_FAILURE() << "no export of " << name;
            return nullptr;
        }
        exported = found.front();
        return application;
    }

    test::PrivateBus bus;
    test::FakeService service;
    const fs::path browserFolder = test::TempHome::path() / "browser";
    const fs::path systemData = test::TempHome::path() / "system-data";
    const fs::path settingsFile = test::TempHome::path() / "config" / "com.brindlewick.quillframe.plist";
};

TEST_F(QuillframeProcess, ALaunchRunsTheWholeStartUpAndOpensOneWindowWithItsMovieOrAnEmptyOne) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> windows;
    };
    const fs::path movie = movieNamed("holiday.mov");
    const Case cases[] = {
        {{}, {"shown 1 Quillframe"}},
        // Opened from the file manager: that movie's window and no second one.
        {{movie.string()}, {"shown 1 Quillframe", "title 1 holiday.mov"}},
    };
    for (const Case& c : cases) {
        SetUp();
        const auto application = start(c.arguments);
        ASSERT_NE(application, nullptr);
        ASSERT_TRUE(application->waitFor(c.windows.back()));
        ASSERT_EQ(application->command("sync"), "done sync");
        EXPECT_EQ(application->windowLines(), c.windows);
        EXPECT_FALSE(runsAlone(*application));

        // The launch's steps left their marks: the default bit rates, the
        // install event, the shared defaults file, the video editor's share
        // destination and the URL scheme's handler.
        const UserDefaults settings(settingsFile);
        EXPECT_EQ(settings.integerForKey("bitRate15"), 3'500'000);
        EXPECT_TRUE(settings.objectForKey("analyticsOneTimeEvents").has_value());
        EXPECT_TRUE(fs::exists(*applicationGroupContainer() / "defaults.plist"));
        EXPECT_TRUE(
            fs::exists(test::TempHome::path() / "data/ProApps/Share Destinations/Quillframe.fcpxdest"));
        EXPECT_NE(
            test::readFile(test::TempHome::path() / "config" / "mimeapps.list")
                .find(
                    "x-scheme-handler/com.brindlewick.quillframe.oauth=com.brindlewick.quillframe.desktop;"),
            std::string::npos);
        EXPECT_EQ(application->terminate(), 0);
        EXPECT_FALSE(busNameOwned());
    }
}

TEST_F(QuillframeProcess, MoviesFromLaterLaunchesAndFromTheDesktopOpenInTheRunningInstance) {
    const auto first = start({});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->waitFor("shown 1 Quillframe"));

    // "quillframe FILE" from the file manager: the empty window takes it.
    launchAgain({movieNamed("first take.mov").string()});
    EXPECT_TRUE(first->waitFor("title 1 first take.mov"));
    EXPECT_TRUE(first->waitFor("picture 1"));  // the movie is on show

    // A file relative to where the later launch started.
    const fs::path second = movieNamed("second.mp4");
    const auto relative = test::runProcess({"/bin/sh", "-c", "cd \"$1\" && exec \"$2\" second.mp4", "sh",
                                            second.parent_path().string(), QF_QUILLFRAME},
                                           environment());
    EXPECT_EQ(relative.status, 0) << relative.error;
    EXPECT_EQ(relative.output, "");
    EXPECT_TRUE(first->waitFor("title 2 second.mp4"));
    EXPECT_TRUE(first->waitFor("picture 2"));

    // The desktop's Open: the same road.
    openFromTheDesktop(fileURLForPath(movieNamed("third #3.mov")));
    EXPECT_TRUE(first->waitFor("title 3 third #3.mov"));
    EXPECT_TRUE(first->waitFor("picture 3"));

    ASSERT_EQ(first->command("sync"), "done sync");
    EXPECT_EQ(first->windowLines(), (std::vector<std::string>{
                                        "shown 1 Quillframe",
                                        "title 1 first take.mov",
                                        "shown 2 Quillframe",
                                        "title 2 second.mp4",
                                        "shown 3 Quillframe",
                                        "title 3 third #3.mov",
                                    }));
    EXPECT_FALSE(runsAlone(*first));
}

TEST_F(QuillframeProcess, TheBrowsersCallbackReachesThePendingLogonInTheRunningInstance) {
    const auto first = start({});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->waitFor("shown 1 Quillframe"));
    // The user opens the preferences (accounts) from the main window.
    ASSERT_EQ(first->command("key Ctrl+,"), "done key Ctrl+,");
    ASSERT_TRUE(first->waitFor("shown 2 Preferences"));

    struct Case {
        const char* name;
        std::function<void(const std::string& callback)> handOver;
        std::vector<std::string> accounts;  // stored afterwards
    };
    const Case cases[] = {
        // The browser hands the callback to the desktop, which starts
        // "quillframe %U".
        {"a later launch", [this](const std::string& callback) { launchAgain({callback}); }, {"alice"}},
        {"the desktop's Open",
         [this](const std::string& callback) { openFromTheDesktop(callback); },
         {"alice", "bob"}},
    };
    int logons = 0;
    for (const Case& c : cases) {
        ++logons;
        ASSERT_EQ(first->command("click Add Account"), "done click Add Account") << c.name;
        ASSERT_TRUE(
            first->waitFor("browser: " + service.root() + "/oauth/authorize?oauth_token=request-token"))
            << c.name;

        const std::string verifier = "verifier-" + std::to_string(logons);
        c.handOver(std::string(Twitter::callbackURL) +
                   "?oauth_token=request-token&oauth_verifier=" + verifier);

        // The logon exchanged the verifier for the account's token and stored
        // the account, which the shared defaults file mirrors.
        ASSERT_TRUE(eventually([&] {
            return screenNamesIn(UserDefaults(settingsFile).objectForKey("accounts")) == c.accounts;
        })) << c.name;
        EXPECT_TRUE(eventually([&] {
            const auto mirrored = readPropertyList(*applicationGroupContainer() / "defaults.plist");
            const PropertyValue* accounts = mirrored ? mirrored->find("accounts") : nullptr;
            return screenNamesIn(accounts ? std::optional(*accounts) : std::nullopt) == c.accounts;
        })) << c.name;
        std::vector<std::string> verifiers;
        for (const auto& request : service.requests()) {
            if (request.path != "/oauth/access_token") continue;
            EXPECT_TRUE(request.authorized) << request.authorizationProblem;
            verifiers.push_back(request.oauthParameter("oauth_verifier").value_or(""));
        }
        EXPECT_EQ(verifiers.size(), static_cast<std::size_t>(logons)) << c.name;
        EXPECT_EQ(verifiers.back(), verifier) << c.name;
    }
    EXPECT_FALSE(runsAlone(*first));
}

TEST_F(QuillframeProcess, TheBrowsersReturnReachesACopyStartedWhereItWasBuilt) {
    // No entry is installed: the launch writes its own, which names this
    // executable, and makes it the scheme's handler.
    const auto first = start({});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->waitFor("shown 1 Quillframe"));
    const fs::path entry = test::TempHome::path() / "data/applications/com.brindlewick.quillframe.desktop";
    ASSERT_TRUE(fs::is_regular_file(entry));
    const auto validated = test::runProcess({"desktop-file-validate", entry.string()});
    EXPECT_EQ(validated.status, 0);
    EXPECT_EQ(validated.output + validated.error, "");
    EXPECT_NE(test::readFile(entry).find("\nExec=" + fs::canonical(QF_QUILLFRAME).string() + " %U\n"),
              std::string::npos)
        << test::readFile(entry);
    const auto handler = test::runProcess(
        {"xdg-mime", "query", "default", "x-scheme-handler/com.brindlewick.quillframe.oauth"},
        desktopToolsEnvironment());
    EXPECT_EQ(handler.output, "com.brindlewick.quillframe.desktop\n") << handler.error;
    // The folder's desktop database lists it.
    const fs::path cache = entry.parent_path() / "mimeinfo.cache";
    EXPECT_TRUE(eventually([&] {
        return fs::exists(cache) && test::readFile(cache).find(
                                        "x-scheme-handler/com.brindlewick.quillframe.oauth="
                                        "com.brindlewick.quillframe.desktop;") != std::string::npos;
    }));

    // The user adds an account; the browser hands its return to the desktop.
    ASSERT_EQ(first->command("key Ctrl+,"), "done key Ctrl+,");
    ASSERT_TRUE(first->waitFor("shown 2 Preferences"));
    ASSERT_EQ(first->command("click Add Account"), "done click Add Account");
    ASSERT_TRUE(first->waitFor("browser: " + service.root() + "/oauth/authorize?oauth_token=request-token"));
    const auto opened =
        test::runProcess({"/usr/bin/xdg-open", std::string(Twitter::callbackURL) +
                                                   "?oauth_token=request-token&oauth_verifier=verifier-1"},
                         desktopToolsEnvironment());
    EXPECT_EQ(opened.status, 0) << opened.output << opened.error;
    EXPECT_TRUE(eventually([&] {
        return screenNamesIn(UserDefaults(settingsFile).objectForKey("accounts")) ==
               std::vector<std::string>{"alice"};
    }));
    EXPECT_FALSE(runsAlone(*first));
}

TEST_F(QuillframeProcess, AMovieWhoseNameIsNotUTF8OpensOnEveryRoad) {
    // A name in Latin-1, as an older disk or archive holds it.
    const fs::path movie = movieNamed("caf\xe9.mov");
    const auto titled = [](int window) {
        return [prefix = "title " + std::to_string(window) + " caf"](const std::string& line) {
            return line.starts_with(prefix) && line.ends_with(".mov");
        };
    };
    // Given to the first launch.
    const auto first = start({movie.string()});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->waitFor(titled(1)));
    EXPECT_TRUE(first->waitFor("picture 1"));
    // Handed over by a later launch.
    launchAgain({movie.string()});
    ASSERT_TRUE(first->waitFor(titled(2)));
    EXPECT_TRUE(first->waitFor("picture 2"));
    // The desktop's Open, with the name's bytes percent-encoded.
    const std::string uri = fileURLForPath(movie);
    ASSERT_NE(uri.find("caf%E9.mov"), std::string::npos) << uri;
    openFromTheDesktop(uri);
    ASSERT_TRUE(first->waitFor(titled(3)));
    EXPECT_TRUE(first->waitFor("picture 3"));
}

TEST_F(QuillframeProcess, OneOpenCallOpensEightWindowsAtMostAndSaysSo) {
    const auto first = start({});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->waitFor("shown 1 Quillframe"));

    // The same good movie a hundred times in one call.
    openFromTheDesktop(std::vector<std::string>(100, fileURLForPath(movieNamed("again.mov"))));
    ASSERT_TRUE(first->waitFor("log: Open: 92 of 100 files left out; one request opens at most 8 movies"));
    ASSERT_EQ(first->command("sync"), "done sync");
    const auto lines = first->windowLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) {
                                return line.starts_with("title ") && line.ends_with(" again.mov");
                            }),
              8);
    EXPECT_TRUE(first->running());
}

// A named pipe or a device given as a movie, on each road from outside, is
// refused with the cannot-open sheet without being read: opening a pipe waits
// for a writer, and a device such as /dev/zero never ends, either of which
// would leave the application answering nothing (the bus, the session's end).
TEST_F(QuillframeProcess, APipeOrADeviceGivenAsAMovieIsRefusedAndTheApplicationAnswersOn) {
    const fs::path folder = test::freshFolder("special");
    const test::NamedPipe pipe(folder / "pipe.mov");
    const fs::path zero = folder / "zero.mov";
    fs::create_symlink("/dev/zero", zero);
    const auto refused = [](const std::string& line) {
        return line.starts_with("alert ") && line.ends_with(" This movie cannot be opened.");
    };

    // Given to the launch.
    const auto application = start({pipe.path().string(), "/dev/zero"});
    ASSERT_NE(application, nullptr);
    // Whatever happens, the test ends it: one that hangs in a read no longer
    // heeds SIGTERM.
    struct KillAtTheEnd {
        DrivenApplication& application;
        ~KillAtTheEnd() { application.process().signal(SIGKILL); }
    } const killAtTheEnd{*application};
    EXPECT_TRUE(application->waitFor(refused));
    EXPECT_TRUE(application->waitFor(refused));

    // Started again with nothing to open: it answers.
    const auto activated =
        test::runProcess({"gdbus", "call", "--session", "--dest", busName, "--object-path", objectPath,
                          "--method", "org.freedesktop.Application.Activate", "{}"},
                         bus.environment());
    EXPECT_EQ(activated.status, 0) << activated.error;

    // The desktop's Open.
    openFromTheDesktop({fileURLForPath(pipe.path()), fileURLForPath(zero)});
    EXPECT_TRUE(application->waitFor(refused));
    EXPECT_TRUE(application->waitFor(refused));

    // The scripting open event, and the editor's hand-over of the movie it
    // rendered for its asset, which is a pipe.
    const auto opened = openEvent(zero);
    EXPECT_EQ(opened.status, 0) << opened.error;
    EXPECT_TRUE(application->waitFor(refused));
    const auto renderFolder = makeAsset("piped");
    ASSERT_TRUE(renderFolder);
    const test::NamedPipe rendered(*renderFolder / "quillframe-piped.mov");
    const auto handedOver = openEvent(rendered.path());
    EXPECT_EQ(handedOver.status, 0) << handedOver.error;
    EXPECT_NE(handedOver.output.find("SSO-"), std::string::npos) << handedOver.output;
    EXPECT_TRUE(application->waitFor(refused));

    // A movie still opens, and the session's end still ends the application.
    openFromTheDesktop(fileURLForPath(movieNamed("after.mov")));
    EXPECT_TRUE(application->waitFor(
        [](const std::string& line) { return line.starts_with("title ") && line.ends_with(" after.mov"); }));
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_FALSE(pipe.readerCame());
    EXPECT_FALSE(rendered.readerCame());
}

// No file the application reads can hold it: a named pipe (which waits for a
// writer) or a link to /dev/zero (which never ends) in place of each is never
// read, the log says so, and the application answers the desktop's Activate
// and ends on SIGTERM. A movie opens meanwhile (which reads the recent
// documents), and an old history waits to be merged when the current one is
// the file tried.
TEST_F(QuillframeProcess, NoFileInItsPlaceHoldsTheApplication) {
    const fs::path home = test::TempHome::path();
    const fs::path container = *applicationGroupContainer();
    const fs::path oldHistory = container / "history.plist";
    const fs::path files[] = {
        settingsFile,
        home / "config" / "mimeapps.list",
        home / "data" / "applications" / "com.brindlewick.quillframe.desktop",
        container / "Library" / "Preferences" / "K7QWR2MPX4.com.brindlewick.quillFrame.plist",
        oldHistory,
        home / "data" / "com.brindlewick.quillframe" / "history.plist",
        home / "data" / "recently-used.xbel",
    };
    const fs::path movie = movieNamed("holiday.mov");
    for (const fs::path& file : files) {
        for (const bool asPipe : {true, false}) {
            const std::string what = file.filename().string() + (asPipe ? " as a pipe" : " as /dev/zero");
            SCOPED_TRACE(what);
            SetUp();
            fs::remove(home / "config" / "mimeapps.list");
            fs::create_directories(file.parent_path());
            if (file.filename() == "history.plist" && file != oldHistory) {
                fs::create_directories(container);
                ASSERT_FALSE(writePropertyList(oldHistory, PropertyValue::Dictionary{{"/m.mov", "old"}}));
            }
            std::optional<test::NamedPipe> pipe;
            if (asPipe) {
                pipe.emplace(file);
            } else {
                fs::create_symlink("/dev/zero", file);
            }

            const auto application = start({movie.string()});
            ASSERT_NE(application, nullptr);
            // Whatever happens, the test ends it.
            struct KillAtTheEnd {
                DrivenApplication& application;
                ~KillAtTheEnd() { application.process().signal(SIGKILL); }
            } const killAtTheEnd{*application};
            EXPECT_TRUE(application->waitFor("title 1 holiday.mov"));
            const auto activated = test::runProcess(
                {"gdbus", "call", "--session", "--timeout", "10", "--dest", busName, "--object-path",
                 objectPath, "--method", "org.freedesktop.Application.Activate", "{}"},
                bus.environment());
            EXPECT_EQ(activated.status, 0) << activated.error;
            EXPECT_EQ(application->command("sync"), "done sync");
            const auto log = application->systemLog();
            EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
                return line.find("not a regular file") != std::string::npos;
            })) << ::testing::PrintToString(log);
            EXPECT_EQ(application->terminate(), 0);
            if (pipe) {
                EXPECT_FALSE(pipe->readerCame());
            }
            pipe.reset();
            fs::remove(file);
        }
    }
}

TEST_F(QuillframeProcess, ALaterLaunchRunsAloneSoonWhenTheRunningOneDoesNotAnswer) {
    const auto first = start({});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->waitFor("shown 1 Quillframe"));
    ASSERT_EQ(::kill(first->pid(), SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() { ::kill(pid, SIGCONT); }
    } const resume{first->pid()};

    // Within the ordinary wait, not after the bus's own timeouts (50 s).
    const auto second = start({movieNamed("alone.mov").string()});
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->waitFor("title 1 alone.mov"));
    EXPECT_TRUE(runsAlone(*second));
    EXPECT_EQ(second->terminate(), 0);

    // Going on, the first opens the movie the second sent it, once: the
    // desktop's Open, which the bus brings after everything the second sent,
    // opens a window after it and no other.
    ASSERT_EQ(::kill(first->pid(), SIGCONT), 0);
    openFromTheDesktop(fileURLForPath(movieNamed("after.mov")));
    ASSERT_TRUE(first->waitFor([](const std::string& line) { return line.ends_with(" after.mov"); }));
    ASSERT_EQ(first->command("sync"), "done sync");
    std::vector<std::string> ofTheMovie;
    std::ranges::copy_if(first->windowLines(), std::back_inserter(ofTheMovie),
                         [](const std::string& line) { return line.ends_with(" alone.mov"); });
    EXPECT_EQ(ofTheMovie, std::vector<std::string>{"title 1 alone.mov"});
}

TEST_F(QuillframeProcess, WithoutASessionBusEachLaunchRunsAloneAndSaysSo) {
    const test::Environment noBus = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/quillframe-bus"}};
    const auto first = start({movieNamed("one.mov").string()}, noBus);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->waitFor("title 1 one.mov"));
    const auto second = start({movieNamed("two.mov").string()}, noBus);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->waitFor("title 1 two.mov"));

    for (const auto* application : {first.get(), second.get()}) {
        const auto log = application->systemLog();
        EXPECT_EQ(std::count(log.begin(), log.end(), noBusLine), 1);
    }
    EXPECT_TRUE(first->running());
    EXPECT_TRUE(second->running());
    EXPECT_EQ(first->terminate(), 0);
    EXPECT_EQ(second->terminate(), 0);
}

TEST_F(QuillframeProcess, QuitTheSessionsEndAndClosingTheLastWindowEndTheApplicationCleanly) {
    struct Case {
        const char* name;
        std::function<std::optional<int>(DrivenApplication&)> end;
    };
    const Case cases[] = {
        {"Quit",
         [](DrivenApplication& application) {
             EXPECT_EQ(application.command("key Ctrl+Q"), "done key Ctrl+Q");
             return application.waitForExit();
         }},
        {"the session ends it", [](DrivenApplication& application) { return application.terminate(); }},
        {"its last window closes",
         [](DrivenApplication& application) {
             // The window holds a movie not yet sent: the user confirms.
             EXPECT_EQ(application.command("key Ctrl+W"), "done key Ctrl+W");
             EXPECT_TRUE(
                 application.waitFor([](const std::string& line) { return line.starts_with("shown 2 "); }));
             EXPECT_EQ(application.command("click Close"), "done click Close");
             return application.waitForExit();
         }},
    };
    for (const Case& c : cases) {
        const auto application = start({});
        ASSERT_NE(application, nullptr);
        ASSERT_TRUE(application->waitFor("shown 1 Quillframe")) << c.name;

        // The video editor hands over a movie it rendered for Quillframe: the
        // window owns the file from then on.
        const auto folder = makeAsset("clip");
        ASSERT_TRUE(folder) << c.name;
        const fs::path rendered = *folder / "quillframe-clip.mov";
        fs::copy_file(test::movie(Movie::noAudio), rendered, fs::copy_options::overwrite_existing);
        const auto opened = openEvent(rendered);
        ASSERT_EQ(opened.status, 0) << opened.error;
        ASSERT_NE(opened.output.find("SSO-"), std::string::npos) << opened.output;
        // The window holds the movie once its picture is on show; before that
        // a close has nothing to confirm.
        ASSERT_TRUE(application->waitFor("picture 1")) << c.name;

        EXPECT_EQ(c.end(*application), 0) << c.name;
        EXPECT_FALSE(fs::exists(rendered)) << c.name;
        EXPECT_FALSE(busNameOwned()) << c.name;
    }
}

// The movies Quillframe makes are the user's alone: its temporary folder, and
// the instance's own folder in it, are private (0700) and each export is made
// 0600. An export that a crash cut short stays there only until the next
// launch.
TEST_F(QuillframeProcess, WhatACrashLeftInThePrivateTemporaryFolderGoesAtTheNextLaunch) {
    const fs::path folder = applicationTemporaryDirectory().value();
    const auto mode = [](const fs::path& item) {
        struct stat info {};
        EXPECT_EQ(::lstat(item.c_str(), &info), 0) << item;
        return info.st_mode & 07777;
    };
    fs::path exported;
    const auto crashing = startExporting("crash.mov", exported);
    ASSERT_NE(crashing, nullptr);
    EXPECT_EQ(mode(folder), 0700u);
    EXPECT_EQ(mode(exported.parent_path()), 0700u);
    EXPECT_EQ(mode(exported), 0600u);
    crashing->process().signal(SIGKILL);
    EXPECT_EQ(crashing->process().waitForExit(), -1);
    EXPECT_TRUE(fs::exists(exported));

    const auto next = start({});
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->waitFor("shown 1 Quillframe"));
    EXPECT_EQ(exportsIn(folder), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(exported.parent_path()));
    EXPECT_EQ(next->terminate(), 0);
}

// Two logins of one user: each has a session bus, and so a Quillframe, of its
// own, and both share the runtime folder. The second bus's first launch owns
// the name there, yet the export the first instance is making or has made in
// the shared temporary folder is not an ended run's: it stays.
TEST_F(QuillframeProcess, ALaunchOnAnotherSessionBusLeavesTheRunningInstancesExportAlone) {
    fs::path exported;
    const auto first = startExporting("first.mov", exported);
    ASSERT_NE(first, nullptr);
    struct stat before {};
    ASSERT_EQ(::lstat(exported.c_str(), &before), 0);

    const test::PrivateBus otherLogin;
    const auto second = start({}, otherLogin.environment());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->waitFor("shown 1 Quillframe"));
    EXPECT_FALSE(runsAlone(*second));

    struct stat after {};
    ASSERT_EQ(::lstat(exported.c_str(), &after), 0) << exported;
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(first->running());
    EXPECT_EQ(second->terminate(), 0);
    EXPECT_EQ(first->terminate(), 0);
}

// Without a runtime folder the temporary folder is a name in the folder that
// every user shares, and another user took it first. Each instance keeps its
// files in a private folder of its own beside that name: the video editor
// renders where the running instance says, and the movie handed over goes at
// Quit. A later launch (of another login) removes the folder of an instance
// that crashed, and leaves the live instance's and the name taken alone.
TEST_F(QuillframeProcess, WhereAnotherUserTookTheTemporaryFolderEachInstanceKeepsAFolderOfItsOwnBesideIt) {
    const fs::path shared = test::freshFolder("shared-tmp");
    const fs::path name = shared / ("com.brindlewick.quillframe-" + std::to_string(::geteuid()));
    if (::geteuid() == 0) {
        ASSERT_TRUE(test::makeAnotherUsersFolder(name));
    } else {
        fs::create_directories(shared / "theirs");
        fs::create_directory_symlink(shared / "theirs", name);
    }
    struct stat taken {};
    ASSERT_EQ(::lstat(name.c_str(), &taken), 0);
    const test::Environment noRuntime = {{"XDG_RUNTIME_DIR", ""}, {"TMPDIR", shared.string()}};
    const auto besideTheName = [&] {
        std::vector<fs::path> folders;
        for (const auto& entry : fs::directory_iterator(shared)) {
            if (entry.path().filename().string().starts_with(name.filename().string() + "-"))
                folders.push_back(entry.path());
        }
        return folders;
    };

    // The editor hands a movie over to a running instance.
    const auto running = start({}, noRuntime);
    ASSERT_NE(running, nullptr);
    ASSERT_TRUE(running->waitFor("shown 1 Quillframe"));
    const auto folder = makeAsset("clip");
    ASSERT_TRUE(folder);
    const fs::path runningFolder = folder->parent_path();  // the URL ends in "/"
    EXPECT_EQ(besideTheName(), std::vector<fs::path>{runningFolder});
    struct stat own {};
    ASSERT_EQ(::lstat(runningFolder.c_str(), &own), 0);
    EXPECT_TRUE(S_ISDIR(own.st_mode));
    EXPECT_EQ(own.st_mode & 07777, 0700u);
    EXPECT_EQ(own.st_uid, ::geteuid());
    const fs::path rendered = runningFolder / "quillframe-clip.mov";
    fs::copy_file(test::movie(Movie::noAudio), rendered);
    const auto opened = openEvent(rendered);
    ASSERT_EQ(opened.status, 0) << opened.error;
    ASSERT_NE(opened.output.find("SSO-"), std::string::npos) << opened.output;
    ASSERT_TRUE(running->waitFor("picture 1"));

    // Another login's instance exports into a folder of its own, and crashes.
    const test::PrivateBus otherLogin;
    test::Environment otherEnvironment = otherLogin.environment();
    otherEnvironment.insert(noRuntime.begin(), noRuntime.end());
    const auto crashing = start({movieNamed("crash.mov", Movie::steady).string()}, otherEnvironment);
    ASSERT_NE(crashing, nullptr);
    std::vector<fs::path> exported;
    ASSERT_TRUE(eventually([&] {
        exported.clear();
        for (const fs::path& beside : besideTheName()) {
            if (beside != runningFolder) exported = exportsIn(beside);
        }
        return !exported.empty();
    }));
    crashing->process().signal(SIGKILL);
    EXPECT_EQ(crashing->process().waitForExit(), -1);
    ASSERT_EQ(besideTheName().size(), 2u);

    // The next launch there removes the crashed instance's folder only.
    const auto next = start({}, otherEnvironment);
    ASSERT_NE(next, nullptr);
    ASSERT_TRUE(next->waitFor("shown 1 Quillframe"));
    EXPECT_EQ(besideTheName(), std::vector<fs::path>{runningFolder});
    EXPECT_FALSE(fs::exists(exported.front().parent_path()));
    EXPECT_TRUE(fs::exists(rendered));
    struct stat after {};
    ASSERT_EQ(::lstat(name.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, taken.st_ino);
    EXPECT_EQ(after.st_uid, taken.st_uid);
    EXPECT_EQ(next->terminate(), 0);

    EXPECT_EQ(running->command("key Ctrl+Q"), "done key Ctrl+Q");
    EXPECT_EQ(running->waitForExit(), 0);
    EXPECT_FALSE(fs::exists(rendered));
}

TEST_F(QuillframeProcess, EndingWhileTheServiceHasNotAnsweredYetEndsAtOnceAndCleanly) {
    // The service takes the launch's request for the short-URL configuration
    // and keeps it unanswered until the test lets it go.
    struct Hold {
        std::mutex mutex;
        std::condition_variable changed;
        bool arrived = false;
        bool released = false;

        void release() {
            const std::lock_guard lock(mutex);
            released = true;
            changed.notify_all();
        }
    };
    const auto hold = std::make_shared<Hold>();
    service.route("GET", "/1.1/help/configuration.json",
                  [hold](const test::RecordedRequest&, httplib::Response& response) {
                      std::unique_lock lock(hold->mutex);
                      hold->arrived = true;
                      hold->changed.notify_all();
                      hold->changed.wait_for(lock, 60s, [&] { return hold->released; });
                      response.set_content(R"({"short_url_length": 23})", "application/json");
                  });
    // Whatever the outcome, the service's thread goes free before the service ends.
    struct ReleaseAtTheEnd {
        std::shared_ptr<Hold> hold;
        ~ReleaseAtTheEnd() { hold->release(); }
    } const releaseAtTheEnd{hold};

    const auto application = start({});
    ASSERT_NE(application, nullptr);
    ASSERT_TRUE(application->waitFor("shown 1 Quillframe"));
    {
        std::unique_lock lock(hold->mutex);
        ASSERT_TRUE(hold->changed.wait_for(lock, 30s, [&] { return hold->arrived; }));
    }
    // Nothing of the exchange in flight outlives the process (a sanitized
    // build reports anything left over and fails the exit).
    EXPECT_EQ(application->terminate(), 0);
    EXPECT_FALSE(busNameOwned());
}

TEST_F(QuillframeProcess, TheMenusCommandsOpenTheirWindows) {
    const auto application = start({});
    ASSERT_NE(application, nullptr);
    ASSERT_TRUE(application->waitFor("shown 1 Quillframe"));

    EXPECT_EQ(application->command("key Ctrl+O"), "done key Ctrl+O");
    EXPECT_TRUE(application->waitFor("shown 2 Open"));
    EXPECT_EQ(application->command("key Esc"), "done key Esc");
    EXPECT_TRUE(application->waitFor("hidden 2"));

    EXPECT_EQ(application->command("key Ctrl+,"), "done key Ctrl+,");
    EXPECT_TRUE(application->waitFor("shown 3 Preferences"));
    // The preferences window closes with the same key as any window, and the
    // application runs on.
    EXPECT_EQ(application->command("key Ctrl+W"), "done key Ctrl+W");
    EXPECT_TRUE(application->waitFor("hidden 3"));
    ASSERT_EQ(application->command("sync"), "done sync");
    EXPECT_TRUE(application->running());
}

}  // namespace
}  // namespace qf
