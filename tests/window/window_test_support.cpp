#include "window/window_test_support.h"

#include "accounts/twitter.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "support/qt/event_loop.h"
#include "video/asset_export_session.h"
#include "window/main_view_controller.h"
#include "window/storyboard.h"
#include "window/window_controller.h"

namespace qf::test {

namespace {

// One fake for the whole process, answering the application's configuration
// request (a bearer token, then the short-URL lengths). It is fetched once,
// before the first window: a window's facade then asks nothing, so no request
// is still under way when a test ends.
void fetchConfigurationOnce() {
    static FakeService service;
    static const bool fetched = [] {
        service.setRequireAuthorization(false);
        service.routeStatic("POST", "/oauth2/token", 200,
                            R"({"token_type":"bearer","access_token":"AAAA-bearer"})");
        // Lengths the service once had, so that the tests tell them from the
        // defaults (23 and 23).
        service.routeStatic("GET", "/1.1/help/configuration.json", 200,
                            R"({"short_url_length": 22, "short_url_length_https": 23})");
        static ScopedServiceURL serviceURL(service.root());
        const Twitter facade;
        return processEventsUntil([] { return Twitter::configurationFetched(); });
    }();
    EXPECT_TRUE(fetched) << "the fake service's configuration never arrived";
}

}  // namespace

WindowTest::WindowTest() { fetchConfigurationOnce(); }

void WindowTest::SetUp() {
    MainStoryboard::setSheetPresenter(sheets);
    WindowController::setTerminator([this] { ++terminations; });
}

void WindowTest::TearDown() {
    WindowController::setControllers({});
    processPendingEvents();
    // The windows cancel their exports as they go; the process may end only
    // once those have wound down (an export still running at exit holds its
    // session, reader and writer, which would count as leaked).
    EXPECT_TRUE(processEventsUntil([] { return AssetExportSession::sessions().empty(); }))
        << "an export outlived its window";
    WindowController::setTerminator(nullptr);
    MainStoryboard::setSheetPresenter(nullptr);
}

std::shared_ptr<MainViewController> WindowTest::newWindow() {
    auto content = WindowController::createMainViewController();
    processPendingEvents();
    return content;
}

std::shared_ptr<WindowController> WindowTest::unshownWindow() {
    return MainStoryboard::instantiateMainWindowController();
}

std::shared_ptr<WindowController> WindowTest::windowOf(const MainViewController& content) {
    for (const auto& controller : WindowController::controllers()) {
        if (controller->contentViewController().get() == &content) return controller;
    }
    return nullptr;
}

void WindowTest::openAndRate(MainViewController& window, const std::filesystem::path& movie,
                             bool fromTempFile) {
    window.openVideo(movie, fromTempFile);
    rate(window);
}

void WindowTest::rate(MainViewController& window) {
    // The window loads the movie while it makes sure that its picture can be
    // decoded; it rates the movie once both have answered, or refuses it and
    // is available again.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto& item = window.avPlayerItem();
        return item ? item->status().get() != PlayerStatus::unknown && window.movieChecked()
                    : window.available();
    })) << window.sourceUrl().value_or("no movie");
    for (int tick = 0; tick <= MainViewController::trimPollMaximumRetries && window.avPlayerItem(); ++tick) {
        const int retries = window.trimPollRetries();
        time.clock->advance(MainViewController::trimPollInterval);
        processPendingEvents();
        if (window.trimPollRetries() == retries) break;  // the poll has rated and stopped
    }
    // The window grows to the picture once the picture shows.
    const auto& item = window.avPlayerItem();
    if (item && item->hasVideo() && window.outlets.avPlayerView) {
        EXPECT_TRUE(processEventsUntil([&] {
            return !window.outlets.avPlayerView || window.outlets.avPlayerView->hasPicture().get();
        })) << item->url();
    }
    time.clock->advance(MainViewController::resizeDuration);
    processPendingEvents();
}

}  // namespace qf::test
