#pragma once

// What the send tests share: the loopback fake service with the media upload,
// which knows the application and the stored accounts' tokens and answers
// the logon check; accounts stored in the user defaults; the system log
// recorded; and a send driven along, the STATUS waits passed on the manual
// clock.

#include <QIcon>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/system_log.h"
#include "support/media_upload/fake_media_service.h"
#include "support/media_upload/upload_waits.h"
#include "support/qt/loopback_avatars.h"
#include "video/movie_fixtures.h"
#include "window/window_test_support.h"

namespace qf {

class MainViewController;

namespace test {

// The token and its secret the fake service knows for a screen name.
std::string tokenOf(const std::string& screenName);
std::string secretOf(const std::string& screenName);

// Stores accounts with these screen names, in order, and "lastAccount".
void storeAccounts(const std::vector<std::string>& screenNames, const std::optional<std::string>& last = {});
std::vector<std::string> storedScreenNames();

// The media address the fake's tweet answer carries.
inline const std::string sentMediaUrl = "https://twitter.com/quillframe/status/1149868020346556416/video/1";

class SendService {
public:
    // Over HTTPS the service presents the test authority's certificate,
    // which the caller trusts (ScopedTestAuthority).
    explicit SendService(MediaUploadScript script = {},
                         const std::vector<std::string>& accounts = {"alice", "bob"},
                         LoopbackServer::Scheme scheme = LoopbackServer::Scheme::http);

    // The logon check's answer (200 with the account's settings until set).
    void answerLogon(int status, const std::string& body);
    std::size_t logonChecks();
    // "INIT", "APPEND 0", ..., "FINALIZE", "STATUS", "TWEET".
    std::vector<std::string> commands() { return fake.backend().commandLog(); }
    bool tweeted();
    // The movie the service received, as ffprobe reads it.
    nlohmann::json uploadedMovie();

    FakeMediaService fake;
};

class SendTest : public WindowTest {
protected:
    SendTest();
    ~SendTest() override;
    // Closes the windows, then waits until no avatar is being fetched (an
    // avatar request still under way at exit would count as leaked).
    void TearDown() override;

    // A new window with movie open and rated, the selection moved to
    // [from, to] seconds when given (and left to rest, so that its export
    // may start), and text typed into the tweet field.
    std::shared_ptr<MainViewController> windowWithMovie(
        Movie movie, const QString& text, std::optional<std::pair<double, double>> selection = {});
    // Presses the send button.
    static void press(MainViewController& window);
    // Runs events until done() holds; whenever the upload waits for a STATUS
    // check or a chunk's resend meanwhile, the manual clock moves past the
    // wait. False after 60 s.
    bool runUntil(const std::function<bool()>& done);
    // Until the window's send ends: sent, a sheet shown, or back to idle.
    bool runSend(MainViewController& window);

    std::vector<std::string> logLines() const;
    // The movies exported into the temporary folder that are still there.
    static std::vector<std::filesystem::path> exportedFiles();

    std::shared_ptr<LoopbackAvatars> avatars;

private:
    mutable std::mutex logMutex_;
    std::vector<std::string> logLines_;
    std::size_t linesSeen_ = 0;
    UploadWaits waits_;
    ScopedSystemLogSink logSink_;
};

// An avatar's picture as the window shows it.
QIcon avatarOf(const MainViewController& window);

}  // namespace test
}  // namespace qf
