// The open road into the real main windows of a launch in the test's process,
// on a private bus: a file that passes for a movie by its name but is none
// opens in a window of its own (the empty one, or a new one), which says that
// it cannot be opened, and every other window keeps its movie, its selection,
// its tweet and its file, on each road from outside.

#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/application_launch.h"
#include "app/services.h"
#include "platform/core/file_url.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "support/bus/private_bus.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"
#include "video/movie_fixtures.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/window_controller.h"
#include "window/window_test_support.h"

namespace qf {
namespace {

namespace fs = std::filesystem;
using media::MediaTime;
using test::Movie;

const std::string busName = "com.brindlewick.quillframe";
const std::string objectPath = "/com/brindlewick/quillframe";

// A movie on show in a window, as it was before the files that are no movies came.
struct Showing {
    std::shared_ptr<MainViewController> window;
    fs::path movie;
    bool temporary = false;
    std::shared_ptr<PlayerItem> item;
    MediaTime from;
    MediaTime to;
    QString tweet;
    QString title;
};

class OpenRoadWindows : public test::WindowTest {
protected:
    using Road = std::function<void(const fs::path& file)>;

    // The desktop's Open (org.freedesktop.Application.Open), as a file
    // manager calls it.
    void desktopOpen(const fs::path& file) {
        const auto called = test::runProcessServingEvents(
            {"gdbus", "call", "--session", "--dest", busName, "--object-path", objectPath, "--method",
             "org.freedesktop.Application.Open", "['" + fileURLForPath(file) + "']", "{}"},
            bus.environment());
        EXPECT_EQ(called.status, 0) << called.error;
    }

    // A later "quillframe FILE", which hands the file to this launch.
    void laterLaunch(const fs::path& file) {
        const auto launched = test::runProcessServingEvents(
            {QF_QUILLFRAME, file.string()},
            {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"QT_QPA_PLATFORM", "offscreen"}});
        EXPECT_EQ(launched.status, 0) << launched.error;
    }

    // A scripting event over the bus; gdbus's output.
    std::string sendEvent(const std::string& suite, const std::string& event, const std::string& parameters) {
        const auto sent = test::runProcessServingEvents(
            {"gdbus", "call", "--session", "--dest", busName, "--object-path", objectPath, "--method",
             "com.brindlewick.quillframe.Scripting.SendEvent", suite, event, parameters},
            bus.environment());
        EXPECT_EQ(sent.status, 0) << sent.error;
        return sent.output;
    }

    // The scripting open event, as the video editor or a script sends it.
    void openEvent(const fs::path& file) {
        sendEvent("aevt", "odoc", "{'----': <[<('furl', <'" + fileURLForPath(file) + "'>)>]>}");
    }

    // The editor's hand-over: make an asset, render its movie into the
    // application's temporary folder, open it. The rendered movie.
    fs::path handOver() {
        const std::string made =
            sendEvent("core", "crel", "{'kocl': <('type', <'QFas'>)>, 'prdt': <{'pnam': <'clip'>}>}");
        EXPECT_NE(made.find("SSO-"), std::string::npos) << made;
        fs::path rendered = Services::tempDirURL().value() / "quillframe-clip.mov";
        fs::copy_file(test::movie(Movie::noAudio), rendered, fs::copy_options::overwrite_existing);
        EXPECT_NE(sendEvent("aevt", "odoc", "{'----': <[<('furl', <'" + fileURLForPath(rendered) + "'>)>]>}")
                      .find("SSO-"),
                  std::string::npos);
        return rendered;
    }

    // The listed window that shows movie; null when none does.
    static std::shared_ptr<MainViewController> windowShowing(const fs::path& movie) {
        for (const auto& controller : WindowController::controllers()) {
            auto content = std::dynamic_pointer_cast<MainViewController>(controller->contentViewController());
            if (content && content->sourceUrl() == movie) return content;
        }
        return nullptr;
    }

    // The window that took movie, once it has rated it, with a selection of
    // [from, to] seconds and a tweet.
    Showing rated(const fs::path& movie, bool temporary, double from, double to) {
        Showing shown;
        EXPECT_TRUE(test::processEventsUntil([&] { return windowShowing(movie) != nullptr; })) << movie;
        shown.window = windowShowing(movie);
        if (!shown.window) return shown;
        rate(*shown.window);
        shown.movie = movie;
        shown.temporary = temporary;
        shown.item = shown.window->avPlayerItem();
        EXPECT_NE(shown.item, nullptr) << movie;
        if (!shown.item) return shown;
        const std::int32_t scale = shown.item->duration().timescale;
        shown.item->setReversePlaybackEndTime(MediaTime::makeWithSeconds(from, scale));
        shown.item->setForwardPlaybackEndTime(MediaTime::makeWithSeconds(to, scale));
        shown.from = shown.item->reversePlaybackEndTime().get();
        shown.to = shown.item->forwardPlaybackEndTime().get();
        shown.tweet = QString::fromStdString("About " + movie.filename().string());
        shown.window->outlets.messageField->setPlainText(shown.tweet);
        shown.title = shown.window->view()->window()->windowTitle();
        return shown;
    }

    static void expectUntouched(const Showing& shown) {
        SCOPED_TRACE(shown.movie.filename().string());
        const MainViewController& window = *shown.window;
        EXPECT_TRUE(fs::exists(shown.movie));
        EXPECT_FALSE(window.available());
        EXPECT_EQ(window.sourceUrl(), shown.movie);
        ASSERT_EQ(window.avPlayerItem().get(), shown.item.get());
        ASSERT_TRUE(window.outlets.avPlayerView && window.outlets.avPlayerView->player());
        EXPECT_EQ(window.outlets.avPlayerView->player()->status().get(), PlayerStatus::readyToPlay);
        EXPECT_EQ(shown.item->reversePlaybackEndTime().get(), shown.from);
        EXPECT_EQ(shown.item->forwardPlaybackEndTime().get(), shown.to);
        EXPECT_EQ(window.trimState, TrimState::ok);
        EXPECT_EQ(window.outlets.messageField->toPlainText(), shown.tweet);
        EXPECT_EQ(window.view()->window()->windowTitle(), shown.title);
        EXPECT_EQ(window.tempUrl(), shown.temporary ? std::optional(shown.movie) : std::nullopt);
    }

    // One movie handed over by the editor, a second one (with two windows)
    // opened by road, then each file that is no movie by road, then a good
    // movie by road again.
    void openFilesThatAreNoMoviesAfterGoodOnes(const Road& road) {
        const fs::path folder = test::freshFolder("open-road-windows");
        std::ofstream(folder / "notes.mov") << "not a movie\n";
        { const std::ofstream empty(folder / "empty.mov"); }
        {
            // The first 4 KB of a movie whose index is at its end.
            std::ifstream whole(test::movie(Movie::noAudio), std::ios::binary);
            std::string head(4096, '\0');
            whole.read(head.data(), static_cast<std::streamsize>(head.size()));
            std::ofstream(folder / "cut.mov", std::ios::binary) << head;
        }
        const std::vector<fs::path> noMovies{folder / "notes.mov", folder / "empty.mov", folder / "cut.mov"};
        const fs::path second = folder / "holiday.mp4";
        const fs::path after = folder / "after.mp4";
        fs::copy_file(test::movie(Movie::rampMP4), second);
        fs::copy_file(test::movie(Movie::noAudio), after);

        for (const int windows : {1, 2}) {
            SCOPED_TRACE("windows with a movie: " + std::to_string(windows));
            sheets->shown.clear();
            fs::path handedOver;
            {
                ApplicationLaunch launch({}, fs::current_path(), QString::fromStdString(bus.address()));
                launch.finishLaunching();
                ASSERT_EQ(WindowController::controllers().size(), 1u);

                handedOver = handOver();
                std::vector<Showing> showing{rated(handedOver, true, 0.2, 0.8)};
                if (windows == 2) {
                    road(second);
                    showing.push_back(rated(second, false, 2, 5));
                }
                ASSERT_EQ(WindowController::controllers().size(), static_cast<std::size_t>(windows));
                ASSERT_TRUE(sheets->shown.empty());

                // Each file that is no movie: the first takes a new window,
                // the next ones that window again, emptied by the refusal.
                for (const fs::path& file : noMovies) {
                    SCOPED_TRACE(file.filename().string());
                    const std::size_t before = sheets->shown.size();
                    road(file);
                    ASSERT_TRUE(test::processEventsUntil([&] {
                        for (std::size_t i = before; i < sheets->shown.size(); ++i) {
                            if (sheets->shown[i].sheet.informativeText.contains(
                                    QString::fromStdString(file.filename().string())))
                                return true;
                        }
                        return false;
                    }));
                }
                // A good movie after them: the emptied window takes it.
                road(after);
                const Showing last = rated(after, false, 0.1, 0.9);
                ASSERT_NE(last.item, nullptr);
                EXPECT_EQ(WindowController::controllers().size(), static_cast<std::size_t>(windows + 1));
                QWidget* own = last.window->view()->window();

                for (const Showing& shown : showing) expectUntouched(shown);
                // One sheet for each, on that window.
                std::vector<std::string> said;
                for (const auto& shown : sheets->shown) {
                    EXPECT_EQ(shown.window.data(), own) << shown.sheet.informativeText.toStdString();
                    EXPECT_EQ(shown.sheet.messageText, "This movie cannot be opened.");
                    said.push_back(shown.sheet.informativeText.toStdString());
                }
                EXPECT_EQ(said, (std::vector<std::string>{
                                    "“notes.mov” is damaged or in a format Quillframe cannot read.",
                                    "“empty.mov” is damaged or in a format Quillframe cannot read.",
                                    "“cut.mov” is damaged or in a format Quillframe cannot read."}));
            }
            // Quitting deletes the handed-over movie.
            EXPECT_FALSE(fs::exists(handedOver));
            EXPECT_TRUE(WindowController::controllers().empty());
        }
    }

    test::PrivateBus bus;
};

TEST_F(OpenRoadWindows, AFileThatIsNoMovieFromTheDesktopsOpenTakesOnlyAWindowOfItsOwn) {
    openFilesThatAreNoMoviesAfterGoodOnes([this](const fs::path& file) { desktopOpen(file); });
}

TEST_F(OpenRoadWindows, AFileThatIsNoMovieFromALaterLaunchTakesOnlyAWindowOfItsOwn) {
    openFilesThatAreNoMoviesAfterGoodOnes([this](const fs::path& file) { laterLaunch(file); });
}

TEST_F(OpenRoadWindows, AFileThatIsNoMovieFromTheScriptingOpenEventTakesOnlyAWindowOfItsOwn) {
    openFilesThatAreNoMoviesAfterGoodOnes([this](const fs::path& file) { openEvent(file); });
}

}  // namespace
}  // namespace qf
