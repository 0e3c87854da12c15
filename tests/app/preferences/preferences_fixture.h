#pragma once

// What the preferences tests share: avatars served as PNG bytes by a loopback
// server and decoded with QImage (the accounts facade's image interface), and
// an application delegate on a temporary home with recording windows and
// sheets, whose preferences window the tests open.

#include <QColor>
#include <QIcon>
#include <QImage>

#include <atomic>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "accounts/image_loading.h"
#include "app/app_delegate.h"
#include "app/delegate_fixture.h"
#include "app/preferences/preferences_window_controller.h"
#include "support/loopback/loopback_server.h"
#include "support/qt/recording_sheet_presenter.h"
#include "support/temp_home.h"

namespace qf::test {

// An image as these tests' loader decodes it.
class DecodedImage final : public Image {
public:
    explicit DecodedImage(QImage image) : image(std::move(image)) {}
    QImage image;
};

// The icon of a DecodedImage; null for anything else.
QIcon decodedIcon(const ImagePtr& image);

// The colour in the middle of an icon drawn at size.
QColor centreColour(const QIcon& icon, QSize size = QSize(32, 32));

// Each screen name's avatar: a square of one colour, as PNG bytes on a
// loopback server at "/<screen name>/profile_image".
class LoopbackAvatars final : public ImageLoading {
public:
    LoopbackAvatars();
    // Lets held answers go, then stops the server.
    ~LoopbackAvatars() override;

    static QColor colourOf(const std::string& screenName);

    // Answers for screenName wait until release().
    void hold(const std::string& screenName);
    void release(const std::string& screenName);
    // How many requests for screenName arrived (the server's threads count them).
    int requests(const std::string& screenName) const;
    // How many loads have ended (main thread).
    int delivered() const { return *deliveredCount_; }

    void loadImage(const std::string& url, double cornerRadius, Completion completion) override;
    ImagePtr namedImage(std::string_view) override { return nullptr; }

private:
    LoopbackServer server_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string> held_;
    std::map<std::string, int> requests_;
    bool stopping_ = false;
    std::shared_ptr<std::atomic<int>> deliveredCount_ = std::make_shared<std::atomic<int>>(0);
};

// A delegate whose preferences the tests open: the shell's test environment,
// but with the standard defaults (where the accounts live), recorded sheets,
// avatars from LoopbackAvatars, and an updater that reads feedURL (empty:
// none).
class PreferencesTest : public DelegateFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    AppDelegate::Environment environment(const std::string& feedURL = {});
    // The delegate with environment(), made on first use.
    AppDelegate& delegate();
    // The preferences window, opened on the pane of that type the first time.
    template <class Pane>
    Pane& pane() {
        if (!delegate().preferencesController()) delegate().openPreferences(Pane::paneIdentifier);
        for (PreferencePane* candidate : delegate().preferencesController()->panes()) {
            if (auto* found = dynamic_cast<Pane*>(candidate)) return *found;
        }
        throw std::logic_error("no such pane");
    }

    std::shared_ptr<RecordingSheetPresenter> sheets = std::make_shared<RecordingSheetPresenter>();
    std::shared_ptr<LoopbackAvatars> avatars = std::make_shared<LoopbackAvatars>();
    std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace qf::test
