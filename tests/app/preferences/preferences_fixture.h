#pragma once

// What the preferences tests share: avatars from a loopback server
// (support/qt/loopback_avatars.h), and an application delegate on a
// temporary home with recording windows and sheets, whose preferences window
// the tests open.

#include <QIcon>
#include <QImage>

#include <filesystem>
#include <memory>
#include <string>

#include "accounts/image_loading.h"
#include "app/app_delegate.h"
#include "app/delegate_fixture.h"
#include "app/preferences/preferences_window_controller.h"
#include "support/qt/loopback_avatars.h"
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
    std::shared_ptr<LoopbackAvatars> avatars = std::make_shared<LoopbackAvatars>(
        [](QImage image) { return std::make_shared<DecodedImage>(std::move(image)); });
    std::unique_ptr<AppDelegate> delegate_;
};

}  // namespace qf::test
