#pragma once

// Twitter: the application's one entry to the service. Each main window owns
// one. It holds the Chirp client, the account of the last logon check and the
// running uploader. Its static operations keep the stored account list in the
// user defaults, add an account through the browser logon, remove accounts and
// fetch avatars. The service's short-URL lengths are fetched once per process.
//
// Threads: everything runs on the main thread except where stated; network
// answers arrive on the main queue.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "accounts/image_loading.h"
#include "accounts/twitter_account.h"
#include "accounts/twitter_uploader.h"
#include "api/core/chirp.h"
#include "api/core/expected.h"
#include "platform/core/notification_center.h"
#include "platform/core/property_value.h"

namespace qf {

class Twitter {
public:
    // User-defaults key of the stored account list.
    static constexpr std::string_view accountsKey = "accounts";
    static constexpr std::string_view accountsAddedNotification = "accountsAddedNotification";
    static constexpr std::string_view accountsRemovedNotification = "accountsRemovedNotification";
    static constexpr std::string_view callbackURL = "com.brindlewick.quillframe.oauth://success";
    static constexpr std::string_view placeholderImageName = "bt-user-ok";

    // The application's registration with the service.
    static std::string_view consumerKey();
    static std::string_view consumerSecret();

    // Builds a Chirp with the consumer key and no token, and requests the
    // short-URL configuration unless an answer has already arrived (with an
    // application-only bearer token, since no account has logged on yet).
    Twitter();
    virtual ~Twitter() = default;
    Twitter(const Twitter&) = delete;
    Twitter& operator=(const Twitter&) = delete;

    const std::shared_ptr<Chirp>& chirp() const { return chirp_; }
    const TwitterAccountPtr& twitterAccount() const { return twitterAccount_; }
    const std::shared_ptr<TwitterUploader>& twitterUploader() const { return twitterUploader_; }
    void setTwitterUploader(std::shared_ptr<TwitterUploader> uploader) {
        twitterUploader_ = std::move(uploader);
    }

    // Checks that the account can still log on: GET "account/settings.json" on
    // a new Chirp signed with the account's token, which then replaces chirp().
    // completion runs exactly once, on the main queue. Until a configuration
    // answer has arrived, it is requested again, signed for the account.
    void logon(const TwitterAccountPtr& account, std::function<void(const TwitterLogonResult&)> completion);

    // Cancels the running uploader's transfers and its waiting STATUS check.
    virtual void cancelUploads();

    // ---- the stored accounts (they read the user defaults afresh) ---------
    // The instances of the user's other sessions share the list: removing and
    // storing an account change the list as the settings file holds it at
    // that moment (UserDefaults::update), so that an account another instance
    // stored or removed meanwhile stays so.
    static std::vector<TwitterAccountPtr> loadAccounts();
    // The accounts of a list as stored under accountsKey (entries without a
    // text "screenName", "key" and "secret" left out).
    static std::vector<TwitterAccountPtr> accountsFrom(const PropertyValue& stored);
    // Stores exactly these accounts (replacing the list).
    static void saveAccounts(const std::vector<TwitterAccountPtr>& accounts);
    // Removes every stored account with one of the screen names, then posts
    // accountsRemovedNotification (also when nothing was removed).
    static void removeAccount(const std::vector<std::string>& screenNames);
    // Stores the account last (replacing one of the same screen name), then
    // posts accountsAddedNotification with it as the object: the end of
    // addAccount's logon.
    static void storeAccount(const TwitterAccountPtr& account);
    // Tells the windows what another instance changed in the stored accounts,
    // given a change notification of the standard user defaults that took
    // such changes in (see UserDefaults::changesElsewhereKey):
    // accountsRemovedNotification when an account went, then
    // accountsAddedNotification for each account that came or has new
    // tokens, in list order, with it as the object. Any other notification is
    // ignored. On the notification's thread (the main thread).
    static void announceAccountsChangedElsewhere(const Notification& defaultsChange);
    // Runs the browser logon of a new account and returns at once. The account
    // is stored last (replacing one of the same screen name), then
    // accountsAddedNotification is posted with it as the object. completion
    // (may be empty) runs once on the main queue with the stored account or
    // the reason none was added (also printed on standard output); it never
    // runs once the returned logon is cancelled.
    using AddAccountCompletion = std::function<void(const Expected<TwitterAccountPtr, RequestError>&)>;
    static std::shared_ptr<OAuthLogon> addAccount(AddAccountCompletion completion = nullptr);

    // ---- avatars ------------------------------------------------------------
    // "https://twitter.com/<screenName>/profile_image?size=<sizeName>".
    static std::string profileImageURL(const std::string& screenName, const std::string& sizeName);
    // Fetches the avatar off the main thread; completion runs on the main
    // queue with the image, or the "bt-user-ok" placeholder when there is none.
    static void profileImage(const TwitterAccountPtr& account, const std::string& sizeName,
                             double cornerRadius, std::function<void(ImagePtr)> completion);
    // The shared image loader; the window layer installs it at start-up.
    static void setImageLoader(std::shared_ptr<ImageLoading> loader);

    // ---- the short-URL configuration (process-wide) --------------------------
    static std::int64_t shortURLLength();
    static std::int64_t shortURLLengthHTTPS();
    static bool configurationFetched();

private:
    void requestConfiguration();

    std::shared_ptr<Chirp> chirp_;
    TwitterAccountPtr twitterAccount_;
    std::shared_ptr<TwitterUploader> twitterUploader_;
};

}  // namespace qf
