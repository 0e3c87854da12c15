/*
 * Gives the send tests a fake service and stored accounts that agree, since both derive each token
 * and secret from the screen name. SendService registers the app's consumer and those tokens with
 * the fake, and answers the logon check by default. SendTest installs a loopback avatar loader and
 * records every system log line. runUntil reads those lines to advance the manual clock past each
 * wait the upload announces, so a send can be driven to its end without real delays.
 */
#include "window/send_test_support.h"

#include <QPlainTextEdit>

#include <fstream>

#include "accounts/twitter.h"
#include "app/services.h"
#include "platform/core/user_defaults.h"
#include "platform/qt/player/player_item.h"
#include "support/qt/event_loop.h"
#include "support/temp_home.h"
#include "window/artwork.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view_controller.h"

namespace qf::test {

// For example, "alice" maps to token "1234-alice" and secret "alice-secret", so no state need be
// shared between the two sides.
std::string tokenOf(const std::string& screenName) { return "1234-" + screenName; }
std::string secretOf(const std::string& screenName) { return screenName + "-secret"; }

// Without a last account, the key is removed rather than left holding a value stored earlier.
void storeAccounts(const std::vector<std::string>& screenNames, const std::optional<std::string>& last) {
    std::vector<TwitterAccountPtr> accounts;
    for (const auto& name : screenNames) {
        accounts.push_back(std::make_shared<TwitterAccount>(tokenOf(name), secretOf(name), name));
    }
    Twitter::saveAccounts(accounts);
    if (last) {
        UserDefaults::standard()->set("lastAccount", *last);
    } else {
        UserDefaults::standard()->removeObject("lastAccount");
    }
}

std::vector<std::string> storedScreenNames() {
    std::vector<std::string> names;
    for (const auto& account : Twitter::loadAccounts()) names.push_back(account->screenName);
    return names;
}

SendService::SendService(MediaUploadScript script, const std::vector<std::string>& accounts,
                         LoopbackServer::Scheme scheme)
    : fake(std::move(script), scheme) {
    // Registering the consumer is what lets the fake accept the app's signed requests; only the
    // listed accounts' tokens are known.
    fake.service().addConsumer(std::string(Twitter::consumerKey()), std::string(Twitter::consumerSecret()));
    for (const auto& name : accounts) fake.service().addToken(tokenOf(name), secretOf(name));
    // The default answer names alice whatever accounts were given; tests replace it through
    // answerLogon.
    answerLogon(200, R"({"screen_name": "alice", "time_zone": {"name": "UTC"}})");
}

void SendService::answerLogon(int status, const std::string& body) {
    fake.service().routeStatic("GET", "/1.1/account/settings.json", status, body);
}

// Every request to the settings path counts, repeats included; each match adds one.
std::size_t SendService::logonChecks() {
    std::size_t count = 0;
    for (const auto& request : fake.service().requests())
        count += request.path == "/1.1/account/settings.json";
    return count;
}

bool SendService::tweeted() {
    const auto log = commands();
    return std::find(log.begin(), log.end(), "TWEET") != log.end();
}

// The reassembled chunks overwrite any earlier uploaded.mp4, so the probe reads only this upload.
nlohmann::json SendService::uploadedMovie() {
    const std::filesystem::path file = TempHome::path() / "uploaded.mp4";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << fake.backend().reassembled();
    return probe(file);
}

// The log sink appends under logMutex_, because runUntil and logLines read the same vector.
SendTest::SendTest()
    : avatars(std::make_shared<LoopbackAvatars>(
          [](QImage image) { return std::make_shared<QtImage>(std::move(image)); })),
      logSink_([this](std::string_view line) {
          std::lock_guard lock(logMutex_);
          logLines_.emplace_back(line);
      }) {
    // The loader is global; it is cleared in both TearDown and the destructor so no later test
    // inherits it.
    Twitter::setImageLoader(avatars);
}

SendTest::~SendTest() { Twitter::setImageLoader(nullptr); }

void SendTest::TearDown() {
    // Windows close first, so fetches they started can finish before the count is checked.
    WindowTest::TearDown();
    Twitter::setImageLoader(nullptr);
    // Every fetch, queued or under way, holds the loader until it has ended.
    EXPECT_TRUE(processEventsUntil([this] { return avatars.use_count() == 1; }))
        << "an avatar fetch never ended";
}

std::shared_ptr<MainViewController> SendTest::windowWithMovie(
    Movie movie, const QString& text, std::optional<std::pair<double, double>> selection) {
    auto content = newWindow();
    openAndRate(*content, test::movie(movie));
    if (selection && content->avPlayerItem()) {
        const auto item = content->avPlayerItem();
        // Using the item's own timescale, a selection of (1.5, 3.0) becomes times in that scale.
        const std::int32_t scale = item->duration().timescale;
        item->setReversePlaybackEndTime(media::MediaTime::makeWithSeconds(selection->first, scale));
        item->setForwardPlaybackEndTime(media::MediaTime::makeWithSeconds(selection->second, scale));
        // The selection rests, as before the user types the tweet: its export
        // may start.
        time.clock->advance(MainViewController::stepsRestInterval);
        processPendingEvents();
    }
    // The text is typed only after the selection has rested, as a user would.
    content->outlets.messageField->setPlainText(text);
    return content;
}

void SendTest::press(MainViewController& window) { window.outlets.sendButton->click(); }

bool SendTest::runUntil(const std::function<bool()>& done) {
    while (true) {
        std::optional<Duration> wait;
        const bool moved = processEventsUntil(
            [&] {
                if (done()) return true;
                std::lock_guard lock(logMutex_);
                // Scanning starts at linesSeen_, so each announced wait is acted on once. The loop
                // stops at the first wait, and the line that announced it still counts as seen.
                for (; linesSeen_ < logLines_.size() && !wait; ++linesSeen_) {
                    wait = waits_.announcedBy(logLines_[linesSeen_]);
                }
                return wait.has_value();
            },
            std::chrono::seconds(60));
        // Either the 60 s ran out, or done() held and no wait was pending.
        if (!moved) return false;
        if (!wait) return true;
        // Passing the wait lets the queued STATUS check or resend fire; then events run again.
        time.clock->advance(*wait);
    }
}

bool SendTest::runSend(MainViewController& window) {
    // Sheets shown before this call don't end the send.
    const std::size_t sheetsBefore = sheets->shown.size();
    return runUntil(
        [&] { return *window.sent || sheets->shown.size() > sheetsBefore || *window.notYetSent; });
}

std::vector<std::string> SendTest::logLines() const {
    std::lock_guard lock(logMutex_);
    // Returns a copy taken under the lock, so callers never see the vector while it grows.
    return logLines_;
}

std::vector<std::filesystem::path> SendTest::exportedFiles() {
    std::vector<std::filesystem::path> files;
    // Only .mp4 files directly in the temp folder count; folders below it are not searched.
    for (const auto& entry : std::filesystem::directory_iterator(Services::tempDirURL().value())) {
        if (entry.path().extension() == ".mp4") files.push_back(entry.path());
    }
    return files;
}

QIcon avatarOf(const MainViewController& window) { return window.outlets.avatarButton->normalImage(); }

}  // namespace qf::test
