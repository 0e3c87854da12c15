/*
 * Sets up and tears down the shared preferences fixture. Each test starts with no stored accounts
 * and with LoopbackAvatars as the image loader, and it ends by destroying the delegate and
 * clearing every global hook it set. environment() adds standard defaults, recorded sheets, an
 * updater and decodedIcon, and delegate() builds lazily so tests can adjust the environment first.
 */
#include "app/preferences/preferences_fixture.h"

#include <QPixmap>

#include "accounts/twitter.h"
#include "app/updates/updater.h"
#include "platform/core/user_defaults.h"

namespace qf::test {

QIcon decodedIcon(const ImagePtr& image) {
    const auto* decoded = dynamic_cast<const DecodedImage*>(image.get());
    return decoded ? QIcon(QPixmap::fromImage(decoded->image)) : QIcon();
}

void PreferencesTest::SetUp() {
    Twitter::saveAccounts({});
    Twitter::setImageLoader(avatars);
}

void PreferencesTest::TearDown() {
    delegate_.reset();
    Twitter::setImageLoader(nullptr);
    Chirp::setBrowserOpener(nullptr);
    UserDefaults::standard()->removeObject(ShareDestination::calledByEditorKey);
}

AppDelegate::Environment PreferencesTest::environment(const std::string& feedURL) {
    AppDelegate::Environment e = DelegateFixture::environment();
    e.defaults = UserDefaults::standard();
    e.sheets = sheets;
    e.updater = Updater::make(e.defaults, feedURL, "1.2.0");
    e.avatarIcon = decodedIcon;
    return e;
}

AppDelegate& PreferencesTest::delegate() {
    if (!delegate_) delegate_ = std::make_unique<AppDelegate>(environment());
    return *delegate_;
}

}  // namespace qf::test
