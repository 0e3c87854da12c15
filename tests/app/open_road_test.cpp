/*
 * Tests the single path that AppDelegate uses to open files. That path is reached from the
 * scripting open event, from openFile (the desktop's open) and from eventHandlers().openFiles. The
 * fixture scripts the editor's hand-over in order: make dispatches core/crel to create an asset,
 * render writes "quillframe-<name><ext>" into the temporary folder, and open or openWith
 * dispatches aevt/odoc. A file that matches an asset gets the asset's specifier in the reply, and
 * the asset is removed. Its window is also marked as holding a temporary file. The later tests
 * cover the eight-movie limit, pipes and devices that must never be read, and direct objects that
 * get refused with error numbers.
 */
#include "app/app_delegate.h"

#include <gtest/gtest.h>

#include <any>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "api/core/chirp.h"
#include "app/services.h"
#include "delegate_fixture.h"
#include "platform/core/file_url.h"
#include "platform/core/notification_center.h"
#include "platform/core/system_log.h"
#include "support/named_pipe.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using D = EventDescriptor;
using Opened = std::vector<std::pair<std::string, bool>>;  // path, fromTempFile

// Every test builds its events and files through these helpers, so a test must call make before it
// calls open for the asset to exist when the file is matched.
class OpenRoad : public test::DelegateFixture {
protected:
    // The editor's make command; the asset's specifier.
    D make(const std::string& name) {
        ScriptingEvent event{fourCharCode("core"), fourCharCode("crel")};
        event.setParameter(fourCharCode("kocl"), D::typeCode(fourCharCode("QFas")));
        event.setParameter(fourCharCode("prdt"), D::record({{fourCharCode("pnam"), D::text(name)}}));
        const ScriptingEvent reply = events.dispatch(event);
        EXPECT_EQ(reply.errorNumber(), std::nullopt) << reply.errorString();
        // A reply without a direct object yields an empty descriptor, which then compares unequal
        // to any real specifier in the tests' expectations.
        return reply.parameter(Keyword::directObject) ? *reply.parameter(Keyword::directObject) : D();
    }

    // The editor's render: a file in the temporary folder under the asset's name.
    fs::path render(const std::string& name, const std::string& extension = ".mov") {
        // For example, render("clip") gives <temporary>/quillframe-clip.mov, which is the name
        // that matching looks for.
        fs::path file = temporary / ("quillframe-" + name + extension);
        // The content is no real movie; the windows in these tests record only the path and the
        // temporary flag they were given.
        std::ofstream(file) << "movie";
        return file;
    }

    ScriptingEvent open(const std::vector<fs::path>& files) {
        D::List urls;
        // open always sends a list, even for one file; openWith is the way to send a bare
        // descriptor or nothing at all.
        for (const fs::path& file : files) urls.push_back(D::fileURL(fileURLForPath(file)));
        return openWith(D::list(std::move(urls)));
    }

    ScriptingEvent openWith(std::optional<D> directObject) {
        ScriptingEvent event{fourCharCode("aevt"), fourCharCode("odoc")};
        // When directObject is nullopt the event carries no direct object, which the refusal test
        // uses to get -1715.
        if (directObject) event.setParameter(Keyword::directObject, std::move(*directObject));
        return events.dispatch(event);
    }

    static D list(D::List items) { return D::list(std::move(items)); }

    const fs::path temporary = Services::tempDirURL().value();
    // launch() is expected to create this file, and an open from the editor is expected to delete
    // it.
    const fs::path shareFile = shareFolder / "Quillframe.fcpxdest";
};

// Matching uses file identity, not the path string, so a path through a symlinked folder still
// finds the asset.
TEST_F(OpenRoad, TheEditorsMovieIsMatchedByFileIdentityAnsweredAndOpenedAsTemporary) {
    const auto delegate = launch();
    ASSERT_TRUE(fs::exists(shareFile));
    ASSERT_EQ(windows.windows.size(), 1u);

    const D specifier = make("clip");
    ASSERT_EQ(specifier.type(), DescType::objectSpecifier);
    render("clip");
    // The editor reaches the folder through a link of its own.
    const fs::path renders = test::TempHome::path() / "renders";
    // handedOver names the same file as temporary/quillframe-clip.mov, but its text lies outside
    // the temporary folder.
    fs::create_directory_symlink(temporary, renders);
    const fs::path handedOver = renders / "quillframe-clip.mov";

    const ScriptingEvent reply = open({handedOver});
    EXPECT_EQ(reply.errorNumber(), std::nullopt);
    EXPECT_EQ(*reply.parameter(Keyword::directObject), list({specifier}));
    EXPECT_TRUE(application.assets().empty());
    EXPECT_TRUE(defaults->boolForKey("calledByFCPX"));
    EXPECT_FALSE(fs::exists(shareFile));
    // The window receives the path exactly as handed over, not a resolved one, and the flag true
    // marks it as a temporary file.
    EXPECT_EQ(windows.windows[0]->opened, (Opened{{handedOver.string(), true}}));

    // The same file again finds no asset: an ordinary movie, and no specifier.
    const ScriptingEvent again = open({handedOver});
    EXPECT_EQ(again.errorNumber(), std::nullopt);
    // With no match the reply gets no direct object at all rather than an empty list.
    EXPECT_EQ(again.parameter(Keyword::directObject), nullptr);
    // The first window already shows a movie, so this open takes a new window.
    ASSERT_EQ(windows.windows.size(), 2u);
    EXPECT_EQ(windows.windows[1]->opened, (Opened{{handedOver.string(), false}}));
}

TEST_F(OpenRoad, MatchingAppendsTheFilesOwnExtensionAndTakesTheFirstAssetThatNamesIt) {
    auto e = environment();
    // Only .mov and .mp4 pass here; the delegate is built directly from the environment instead of
    // through launch().
    e.isAcceptableFileType = [](const fs::path& path) {
        return path.extension() == ".mov" || path.extension() == ".mp4";
    };
    AppDelegate delegate(std::move(e));
    delegate.applicationWillFinishLaunching();

    // An MP4 rendered for an asset whose media extension is "mov".
    const D mp4Asset = make("mp4");
    // The name tried is the asset's name plus the file's own extension, so quillframe-mp4.mp4
    // matches the asset named "mp4".
    const fs::path mp4 = render("mp4", ".mp4");
    EXPECT_EQ(*open({mp4}).parameter(Keyword::directObject), list({mp4Asset}));

    // Two assets of one name: the newer (listed first) matches and only it goes.
    const D older = make("twice");
    const D newer = make("twice");
    const fs::path twice = render("twice");
    // Both assets name quillframe-twice.mov, and the first one listed, which is the newer, wins.
    EXPECT_EQ(*open({twice}).parameter(Keyword::directObject), list({newer}));
    ASSERT_EQ(application.assets().size(), 1u);
    // Only the matched asset is removed; the one left is the older asset.
    EXPECT_EQ(application.assets().front()->objectSpecifier()->descriptor(), older);

    // A file inside the temporary folder that no asset names is ordinary.
    const fs::path stray = temporary / "stray.mov";
    std::ofstream(stray) << "movie";
    EXPECT_EQ(open({stray}).parameter(Keyword::directObject), nullptr);

    // The rendered file under another name outside the temporary folder (a hard
    // link): it answers the editor, but the window must not delete it.
    const D linkedAsset = make("linked");
    const fs::path outside = test::TempHome::path() / "kept.mov";
    // The hard link shares identity with the render, so the asset matches; the path lies outside
    // the temporary folder, so the flag is false.
    fs::create_hard_link(render("linked"), outside);
    EXPECT_EQ(*open({outside}).parameter(Keyword::directObject), list({linkedAsset}));

    // openedInAll gathers the opened entries of every window in order, one window per file here.
    EXPECT_EQ(windows.openedInAll(), (Opened{{mp4.string(), true},
                                             {twice.string(), true},
                                             {stray.string(), false},
                                             {outside.string(), false}}));
}

TEST_F(OpenRoad, OneOpenAnswersWithEverySpecifierInOrderAfterWhatTheReplyHeld) {
    const auto delegate = launch();
    const D first = make("first");
    const D second = make("second");
    const fs::path firstFile = render("first");
    const fs::path secondFile = render("second");
    // The middle file does not exist and names no asset, yet it still takes a window of its own
    // (the second of three) and adds no specifier.
    const ScriptingEvent reply = open({firstFile, temporary / "not-an-asset.mov", secondFile});
    // Specifiers are appended in the order of the files that matched them.
    EXPECT_EQ(*reply.parameter(Keyword::directObject), list({first, second}));
    ASSERT_EQ(windows.windows.size(), 3u);
    EXPECT_EQ(windows.windows[0]->opened, (Opened{{firstFile.string(), true}}));
    EXPECT_EQ(windows.windows[2]->opened, (Opened{{secondFile.string(), true}}));

    // A reply whose direct object is not yet a list keeps it as the first item.
    struct Case {
        const char* name;
        D earlier;
        D::List expectedBefore;
    };
    const Case cases[] = {
        {"a single value", D::text("earlier"), {D::text("earlier")}},
        {"a list",
         list({D::text("a"), D::integer(std::int32_t{2})}),
         {D::text("a"), D::integer(std::int32_t{2})}},
        {"an empty list", list({}), {}},
    };
    for (const Case& c : cases) {
        const D specifier = make("wrapped");
        const fs::path file = render("wrapped");
        // The handler fills the reply first and then calls openFile during the dispatch, so
        // openFile finds a current reply and appends to it. For example, text "earlier" becomes
        // ["earlier", specifier], and an empty list becomes [specifier].
        events.setEventHandler(fourCharCode("QFts"), fourCharCode("open"),
                               [&](const ScriptingEvent&, ScriptingEvent& r) {
                                   r.setParameter(Keyword::directObject, c.earlier);
                                   // Each pass makes a fresh "wrapped" asset; the previous pass's
                                   // match removed the earlier one, so the same file matches
                                   // again.
                                   delegate->openFile(file);
                               });
        D::List expected = c.expectedBefore;
        expected.push_back(specifier);
        const ScriptingEvent wrapped = events.dispatch({fourCharCode("QFts"), fourCharCode("open")});
        EXPECT_EQ(*wrapped.parameter(Keyword::directObject), list(expected)) << c.name;
    }
}

TEST_F(OpenRoad, TheDesktopsOpenTakesTheSameRoadWithoutAReply) {
    const auto delegate = launch();
    make("desktop");
    const fs::path file = render("desktop");
    // With no reply pending, the match still has its other effects, but there is nothing to
    // answer.
    ASSERT_EQ(events.currentReplyEvent(), nullptr);
    EXPECT_TRUE(delegate->openFile(file));
    EXPECT_TRUE(application.assets().empty());
    EXPECT_TRUE(defaults->boolForKey("calledByFCPX"));
    EXPECT_EQ(windows.windows[0]->opened, (Opened{{file.string(), true}}));

    // Without settings or a scripting model the road still opens the movie.
    auto e = environment();
    e.defaults = nullptr;
    e.application = nullptr;
    AppDelegate bare(std::move(e));
    bare.openFile(file);
    EXPECT_EQ(windows.windows.back()->opened, (Opened{{file.string(), false}}));
}

TEST_F(OpenRoad, OneRequestOpensAtMostEightMoviesInOrderAndSaysHowManyWereLeftOut) {
    const auto delegate = launch();
    // The lines about files left out (the scripting model logs its own).
    std::vector<std::string> logged;
    // The sink keeps only lines starting with "Open: ", so the scripting model's own log lines do
    // not disturb the comparison.
    const ScopedSystemLogSink log([&](std::string_view line) {
        if (line.starts_with("Open: ")) logged.emplace_back(line);
    });
    std::vector<fs::path> movies;
    // No assets exist for these twelve renders, so each one opens as an ordinary movie.
    for (int i = 1; i <= 12; ++i) movies.push_back(render("take " + std::to_string(i)));

    struct Case {
        const char* name;
        std::vector<fs::path> request;
        std::size_t opened;
        std::optional<std::string> leftOut;  // the sheet's text, none: no sheet
    };
    std::vector<fs::path> sameMovie(1000, movies[0]);
    // The two files with other extensions are dropped before counting: 14 files give 8 opened and
    // 4 left out (12 minus 8), not 6.
    std::vector<fs::path> mixed{render("notes", ".txt"), render("subtitles", ".srt")};
    mixed.insert(mixed.end(), movies.begin(), movies.end());
    const Case cases[] = {
        // The same good movie a thousand times: eight windows, no more.
        {"one movie again and again", sameMovie, 8,
         "992 more files given with them were left out. Open them a few at a time."},
        // Files that open nothing cost nothing and do not count.
        {"files that are no movies first", mixed, 8,
         "4 more files given with them were left out. Open them a few at a time."},
        {"one too many", std::vector<fs::path>(movies.begin(), movies.begin() + 9), 8,
         "1 more file given with them was left out. Open it on its own."},
        {"eight exactly", std::vector<fs::path>(movies.begin(), movies.begin() + 8), 8, std::nullopt},
    };
    for (const Case& c : cases) {
        // Windows, sheets and log lines build up across cases, so each case starts from empty.
        windows.windows.clear();
        sheets->shown.clear();
        logged.clear();
        delegate->eventHandlers().openFiles(c.request);

        std::vector<std::string> opened;
        for (const auto& window : windows.windows) {
            for (const auto& [path, temporaryFile] : window->opened) opened.push_back(path);
        }
        std::vector<std::string> expected;
        for (const fs::path& path : c.request) {
            // The expectation is the first c.opened .mov files in request order; repeated paths
            // each count, so sameMovie gives eight entries of one path.
            if (path.extension() == ".mov" && expected.size() < c.opened) {
                expected.push_back(path.string());
            }
        }
        EXPECT_EQ(opened, expected) << c.name;
        if (!c.leftOut) {
            EXPECT_TRUE(sheets->shown.empty()) << c.name;
            EXPECT_TRUE(logged.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(sheets->shown.size(), 1u) << c.name;
        // The sheet is attached to the first window of the request.
        EXPECT_EQ(sheets->shown[0].window, windows.windows.front()->widget()) << c.name;
        EXPECT_EQ(sheets->shown[0].sheet.messageText.toStdString(),
                  "Quillframe opened only the first 8 movies.")
            << c.name;
        EXPECT_EQ(sheets->shown[0].sheet.informativeText.toStdString(), *c.leftOut) << c.name;
        // For mixed this expects "Open: 4 of 14 files left out; one request opens at most 8
        // movies", where the number is the first word of the sheet text.
        EXPECT_EQ(logged, std::vector<std::string>{"Open: " + c.leftOut->substr(0, c.leftOut->find(' ')) +
                                                   " of " + std::to_string(c.request.size()) +
                                                   " files left out; one request opens at most 8 movies"})
            << c.name;
    }

    // The editor's open event takes the same limit.
    windows.windows.clear();
    sheets->shown.clear();
    D::List urls;
    for (const fs::path& movie : movies) urls.push_back(D::fileURL(fileURLForPath(movie)));
    // The twelve URLs of one odoc give 8 windows and 4 files left out, the same as openFiles.
    EXPECT_EQ(openWith(list(std::move(urls))).errorNumber(), std::nullopt);
    EXPECT_EQ(windows.windows.size(), 8u);
    ASSERT_EQ(sheets->shown.size(), 1u);
    EXPECT_EQ(sheets->shown[0].sheet.informativeText.toStdString(),
              "4 more files given with them were left out. Open them a few at a time.");
}

// A pipe or a device handed over as a movie goes to a window, which says that
// it cannot be opened, and nothing on the road reads it: a pipe would hold the
// road until a writer came. A text file or a folder is still no movie.
TEST_F(OpenRoad, APipeOrADeviceGoesToAWindowThatRefusesItAndIsNotRead) {
    auto e = environment();
    // The real check is used here, so the text file and the folder are rejected while pipes and
    // devices named as movies pass.
    e.isAcceptableFileType = [](const fs::path& path) { return Services::isAcceptibleFileType(path); };
    AppDelegate delegate(std::move(e));
    delegate.applicationWillFinishLaunching();
    const fs::path folder = test::freshFolder("open-road/special");
    const test::NamedPipe pipe(folder / "pipe.mov");
    // zero.mov is a symlink to a device, which tests that the device behind a movie's name goes
    // unread too.
    fs::create_symlink("/dev/zero", folder / "zero.mov");
    std::ofstream(folder / "notes.txt") << "not a movie\n";
    // The editor's render for its asset is a pipe: the asset answers all the same.
    const D specifier = make("piped");
    // Even though the render is a pipe, it matches its asset by identity without being read.
    const test::NamedPipe rendered(temporary / "quillframe-piped.mov");

    const ScriptingEvent reply = open({pipe.path(), folder / "notes.txt", folder / "zero.mov", folder,
                                       fs::path("/dev/zero"), rendered.path()});
    EXPECT_EQ(reply.errorNumber(), std::nullopt);
    ASSERT_NE(reply.parameter(Keyword::directObject), nullptr);
    EXPECT_EQ(*reply.parameter(Keyword::directObject), list({specifier}));
    // The text file and the folder take no window; every other file does, and only the matched
    // render is marked temporary.
    EXPECT_EQ(windows.openedInAll(), (Opened{{pipe.path().string(), false},
                                             {(folder / "zero.mov").string(), false},
                                             {"/dev/zero", false},
                                             {rendered.path().string(), true}}));
    // readerCame is true only if something opened the pipe to read it, which would have blocked
    // until a writer came.
    EXPECT_FALSE(pipe.readerCame());
    EXPECT_FALSE(rendered.readerCame());
}

TEST_F(OpenRoad, OpenAndGetURLEventsRefuseWhatTheyCannotUse) {
    auto delegate = launch();
    const fs::path movie = render("refused");
    struct Case {
        const char* name;
        std::optional<D> directObject;
        std::int32_t number;
    };
    // Each item of the list is checked before anything opens, so one bad item refuses the whole
    // request.
    const Case cases[] = {
        {"nothing to open", std::nullopt, -1715},
        {"a path as text", D::text(movie.string()), -1700},
        {"text among file URLs", list({D::fileURL(fileURLForPath(movie)), D::text(movie.string())}), -1700},
        {"a web address", list({D::fileURL("https://example.org/a.mov")}), -1700},
        {"another host's file", list({D::fileURL("file://server/a.mov")}), -1700},
        {"no URL at all", list({D::fileURL("file:///a b.mov")}), -1700},
        {"a record", D::record({{fourCharCode("pnam"), D::text("x")}}), -1700},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(openWith(c.directObject).errorNumber(), c.number) << c.name;
    }
    // Even the cases that held a good file URL opened nothing.
    EXPECT_TRUE(windows.windows[0]->opened.empty());  // nothing opened, not even the good file
    // One file URL on its own is opened.
    EXPECT_EQ(openWith(D::fileURL(fileURLForPath(movie))).errorNumber(), std::nullopt);
    EXPECT_EQ(windows.windows[0]->opened, (Opened{{movie.string(), false}}));

    std::vector<std::string> callbacks;
    // The observer records the options URL of each callback notification that is posted for a
    // handled GURL event.
    const ObserverToken observer = NotificationCenter::defaultCenter().addObserverForName(
        std::string(Chirp::CallbackNotification::notificationName), [&](const Notification& notification) {
            callbacks.push_back(std::any_cast<std::string>(
                notification.userInfo.at(std::string(Chirp::CallbackNotification::optionsURLKey))));
        });
    const auto getURL = [&](std::optional<D> url) {
        ScriptingEvent event{fourCharCode("GURL"), fourCharCode("GURL")};
        if (url) event.setParameter(Keyword::directObject, std::move(*url));
        return events.dispatch(event).errorNumber();
    };
    const std::string callback = "com.brindlewick.quillframe.oauth://success?oauth_token=t";
    EXPECT_EQ(getURL(D::text(callback)), std::nullopt);
    // A URL that does not use the application's own scheme is dropped without an error.
    EXPECT_EQ(getURL(D::text("https://example.org/")), std::nullopt);  // not ours: ignored
    // Ours, but no URL can be made of it: ignored.
    EXPECT_EQ(getURL(D::text(callback + "&oauth_verifier=a b")), std::nullopt);
    EXPECT_EQ(getURL(D::text("com.brindlewick.quillframe.oauth://success?<script>")), std::nullopt);
    EXPECT_EQ(getURL(std::nullopt), -1715);  // nothing to get
    EXPECT_EQ(getURL(D::integer(std::int32_t{1})), -1700);
    // A file URL descriptor is refused even when its text would be a valid callback.
    EXPECT_EQ(getURL(D::fileURL(callback)), -1700);
    // Of all the calls above, only the first valid callback posted a notification.
    EXPECT_EQ(callbacks, std::vector<std::string>{callback});
    NotificationCenter::defaultCenter().removeObserver(observer);

    // A delegate that is gone leaves no handlers behind.
    delegate.reset();
    // Resetting the delegate removes its handlers, so the same event now has no handler and fails.
    EXPECT_EQ(getURL(D::text(callback)), -1708);
}

}  // namespace
}  // namespace qf
