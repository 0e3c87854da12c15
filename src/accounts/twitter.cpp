/*
 * Connects the app to the service's account features. It keeps one API client per instance and a
 * process-wide short-URL configuration. The configuration is requested on construction and on
 * logon until an answer has set it. Accounts are stored as a list of screen-name, key and secret
 * dictionaries under one settings key, and changes made here or by other instances are announced
 * as added and removed notifications. Profile images go through whatever ImageLoading
 * implementation was installed last.
 */
#include "accounts/twitter.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"
#include "platform/core/system_log.h"
#include "platform/core/user_defaults.h"

namespace qf {

namespace {

// Process-wide; written on the main thread only, read from anywhere.
std::atomic<std::int64_t> gShortURLLength{23};
// Both lengths stay at 23 until a configuration answer carries an integer for them.
std::atomic<std::int64_t> gShortURLLengthHTTPS{23};
// Set only after both lengths are stored; the atomics' default sequentially consistent operations
// keep that order visible to other threads.
std::atomic<bool> gConfigurationFetched{false};

std::mutex gImageLoaderMutex;
// Guarded by gImageLoaderMutex; readers copy the pointer under the lock, so replacing it never
// pulls a loader out from under a load already started.
std::shared_ptr<ImageLoading> gImageLoader;

// Prints the error's description as one line on standard output.
const FailureHandler& defaultFailureHandler() {
    // Built once on first use and shared by every request that has no failure handler of its own.
    static const FailureHandler handler = [](const RequestError& error) { standardOutput(describe(error)); };
    return handler;
}

void storeLength(const JSON& value, std::atomic<std::int64_t>& length) {
    // Only a finite number within the 64-bit range changes the length.
    if (const auto number = value.integer()) {
        // A missing key or a value that is not an integer leaves the current length as it was.
        length = *number;
    }
}

// Asks for the short-URL configuration on chirp; the answer sets the
// process-wide lengths, a failure is printed.
void fetchConfiguration(Chirp& chirp) {
    chirp.getHelpConfiguration(
        [](const JSON& configuration) {
            // Main queue. The lengths first: whoever sees the configuration
            // fetched (on any thread) also sees them.
            storeLength(configuration["short_url_length"], gShortURLLength);
            storeLength(configuration["short_url_length_https"], gShortURLLengthHTTPS);
            gConfigurationFetched = true;
        },
        defaultFailureHandler());
}

// Null when the key is absent; accountsFrom treats a null result as a reason to skip the entry.
const std::string* textEntry(const PropertyValue::Dictionary& entry, const char* key) {
    const auto found = entry.find(key);
    return found == entry.end() ? nullptr : found->second.string();
}

}  // namespace

std::string_view Twitter::consumerKey() { return QUILLFRAME_CONSUMER_KEY; }
std::string_view Twitter::consumerSecret() { return QUILLFRAME_CONSUMER_SECRET; }

std::int64_t Twitter::shortURLLength() { return gShortURLLength; }
std::int64_t Twitter::shortURLLengthHTTPS() { return gShortURLLengthHTTPS; }
bool Twitter::configurationFetched() { return gConfigurationFetched; }

// The initial client carries only the consumer key and secret, which is why requestConfiguration
// takes its application-only path until logon sets an account.
Twitter::Twitter()
    : chirp_(std::make_shared<Chirp>(std::string(consumerKey()), std::string(consumerSecret()))) {
    if (!gConfigurationFetched) {
        requestConfiguration();
    }
}

void Twitter::requestConfiguration() {
    // The service answers it for a user or for the application with a bearer
    // token, not for the consumer key alone.
    if (twitterAccount_) {
        fetchConfiguration(*chirp_);  // signed with the account's token
        return;
    }
    // The closure holds its own shared_ptr to appOnly, so the temporary client stays alive until
    // authorization answers, even after this call returns.
    auto appOnly = std::make_shared<Chirp>(std::string(consumerKey()), std::string(consumerSecret()), true);
    appOnly->authorizeAppOnly(
        [appOnly](const std::optional<Credential::OAuthAccessToken>&, const HTTPURLResponse&) {
            fetchConfiguration(*appOnly);  // main queue; the bearer token is its credential now
        },
        defaultFailureHandler());
}

void Twitter::logon(const TwitterAccountPtr& account,
                    std::function<void(const TwitterLogonResult&)> completion) {
    // Replaces any earlier client with one signed by the account's key and secret; the
    // configuration request below uses it too.
    twitterAccount_ = account;
    chirp_ = std::make_shared<Chirp>(std::string(consumerKey()), std::string(consumerSecret()), account->key,
                                     account->secret);
    // jsonRequest ends in exactly one of the two closures.
    auto finish = [completion = std::move(completion)](const TwitterLogonResult& result) {
        if (completion) {
            completion(result);
        }
    };
    chirp_->getAccountSettings(
        [finish](const JSON&) { finish(TwitterLogonResult::success()); },  // main queue
        [finish](const RequestError& error) {                              // main queue
            const auto* chirpFailure = chirpError(error);
            const auto* response = chirpFailure ? chirpFailure->kind.urlResponseErrorPayload() : nullptr;
            // Only an HTTP 401 counts as a rejected account; any other failure, including one that
            // carries no HTTP response, is reported as unable to connect.
            if (response != nullptr && response->status == 401) {
                finish(TwitterLogonResult::unauthorized());
            } else {
                finish(TwitterLogonResult::unableToConnect(error));
            }
        });
    // Requested after the new client is in place, so this time it goes out signed with the
    // account's token.
    if (!gConfigurationFetched) {
        requestConfiguration();
    }
}

void Twitter::cancelUploads() {
    // Does nothing when no upload has created an uploader.
    if (twitterUploader_) {
        twitterUploader_->cancelUpload();
    }
}

// ---- stored accounts ------------------------------------------------------

std::vector<TwitterAccountPtr> Twitter::loadAccounts() {
    // An absent settings key gives no accounts rather than an error.
    const auto stored = UserDefaults::standard()->objectForKey(std::string(accountsKey));
    return stored ? accountsFrom(*stored) : std::vector<TwitterAccountPtr>();
}

// Tolerant of damaged settings: a value that is not a list gives no accounts. Entries that are not
// dictionaries, or that lack text for any of the three fields, are skipped. Valid entries are kept
// in stored order, duplicates included.
std::vector<TwitterAccountPtr> Twitter::accountsFrom(const PropertyValue& stored) {
    std::vector<TwitterAccountPtr> accounts;
    const auto* list = stored.array();
    if (list == nullptr) {
        return accounts;
    }
    for (const auto& element : *list) {
        const auto* entry = element.dictionary();
        if (entry == nullptr) {
            continue;
        }
        const auto* screenName = textEntry(*entry, "screenName");
        const auto* key = textEntry(*entry, "key");
        const auto* secret = textEntry(*entry, "secret");
        if (screenName == nullptr || key == nullptr || secret == nullptr) {
            continue;
        }
        accounts.push_back(std::make_shared<TwitterAccount>(*key, *secret, *screenName));
    }
    return accounts;
}

namespace {

// The inverse of accountsFrom: each account becomes a dictionary of its three fields, in the
// vector's order.
PropertyValue::Array storedList(const std::vector<TwitterAccountPtr>& accounts) {
    PropertyValue::Array list;
    list.reserve(accounts.size());
    for (const auto& account : accounts) {
        list.push_back(PropertyValue::Dictionary{
            {"screenName", account->screenName}, {"key", account->key}, {"secret", account->secret}});
    }
    return list;
}

// Changes the stored accounts as the settings file holds them at that moment
// (read again under its lock), so that what another instance stored meanwhile
// stays; then synchronises.
void editStoredAccounts(const std::function<void(std::vector<TwitterAccountPtr>&)>& edit) {
    const auto defaults = UserDefaults::standard();
    // The closure receives the value stored at that moment (null when none), applies the edit to
    // the accounts parsed from it, and returns the whole new list to store.
    defaults->update(std::string(Twitter::accountsKey), [&edit](const PropertyValue* stored) {
        std::vector<TwitterAccountPtr> accounts;
        if (stored) accounts = Twitter::accountsFrom(*stored);
        edit(accounts);
        return std::optional<PropertyValue>(storedList(accounts));
    });
    defaults->synchronize();
}

// All three fields must match, so an account whose token changed counts as a different account.
bool sameAccount(const TwitterAccount& one, const TwitterAccount& other) {
    return one.screenName == other.screenName && one.key == other.key && one.secret == other.secret;
}

}  // namespace

// Overwrites the stored list with exactly these accounts, without reading what is stored first.
void Twitter::saveAccounts(const std::vector<TwitterAccountPtr>& accounts) {
    const auto defaults = UserDefaults::standard();
    defaults->set(std::string(accountsKey), PropertyValue(storedList(accounts)));
    defaults->synchronize();
}

// Removes every stored account whose screen name is listed, and posts the removed notification
// even when none matched.
void Twitter::removeAccount(const std::vector<std::string>& screenNames) {
    editStoredAccounts([&screenNames](std::vector<TwitterAccountPtr>& accounts) {
        std::erase_if(accounts, [&screenNames](const TwitterAccountPtr& account) {
            return std::find(screenNames.begin(), screenNames.end(), account->screenName) !=
                   screenNames.end();
        });
    });
    NotificationCenter::defaultCenter().post(std::string(accountsRemovedNotification));
}

// Replaces any stored account with the same screen name and appends this one at the end; stored
// [a, b] with a new b becomes [a, new b].
void Twitter::storeAccount(const TwitterAccountPtr& account) {
    editStoredAccounts([&account](std::vector<TwitterAccountPtr>& accounts) {
        std::erase_if(accounts, [&account](const TwitterAccountPtr& stored) {
            return stored->screenName == account->screenName;
        });
        accounts.push_back(account);
    });
    NotificationCenter::defaultCenter().post(std::string(accountsAddedNotification), account);
}

// Acts only on change notifications from the standard defaults that carry a change to the accounts
// key, and ignores anything else.
void Twitter::announceAccountsChangedElsewhere(const Notification& defaultsChange) {
    const auto* sender = std::any_cast<UserDefaults*>(&defaultsChange.object);
    const auto info = defaultsChange.userInfo.find(UserDefaults::changesElsewhereKey);
    if (!sender || *sender != UserDefaults::standard().get() || info == defaultsChange.userInfo.end()) return;
    const auto* changes = std::any_cast<UserDefaults::ChangesElsewhere>(&info->second);
    if (!changes) return;
    const auto change = changes->find(std::string(accountsKey));
    if (change == changes->end()) return;
    const auto listed = [](const std::optional<PropertyValue>& stored) {
        return stored ? accountsFrom(*stored) : std::vector<TwitterAccountPtr>();
    };
    const std::vector<TwitterAccountPtr> before = listed(change->second.before);
    const std::vector<TwitterAccountPtr> after = listed(change->second.after);
    const bool removed = std::any_of(before.begin(), before.end(), [&after](const TwitterAccountPtr& was) {
        return std::none_of(after.begin(), after.end(), [&was](const TwitterAccountPtr& is) {
            return is->screenName == was->screenName;
        });
    });
    // One removed notification however many screen names vanished.
    if (removed) NotificationCenter::defaultCenter().post(std::string(accountsRemovedNotification));
    // One added notification per account that has no identical entry before. A screen name that
    // stays with a new token therefore posts added but not removed, because its screen name is
    // still present.
    for (const TwitterAccountPtr& account : after) {
        const bool known =
            std::any_of(before.begin(), before.end(),
                        [&account](const TwitterAccountPtr& was) { return sameAccount(*was, *account); });
        if (!known) NotificationCenter::defaultCenter().post(std::string(accountsAddedNotification), account);
    }
}

// Starts authorization on a fresh client with only the consumer credentials and returns its logon
// handle. Every failure is printed and then passed to completion.
std::shared_ptr<OAuthLogon> Twitter::addAccount(AddAccountCompletion completion) {
    auto chirp = std::make_shared<Chirp>(std::string(consumerKey()), std::string(consumerSecret()));
    auto failed = [completion](const RequestError& error) {
        // Main queue.
        defaultFailureHandler()(error);
        if (completion) completion(error);
    };
    return chirp->authorize(
        std::string(callbackURL),
        [completion = std::move(completion), failed](const Credential::OAuthAccessToken& token,
                                                     const HTTPURLResponse&) {
            // Main queue.
            if (!token.screenName || token.screenName->empty()) {
                // An account without a screen name cannot be stored.
                failed(ChirpError("Bad OAuth response received from server",
                                  ChirpError::ErrorKind::badOAuthResponse()));
                return;
            }
            auto account = std::make_shared<TwitterAccount>(token.key, token.secret, *token.screenName);
            // Stored and announced before completion runs, so listeners of the added notification
            // already see the account in the settings.
            storeAccount(account);
            if (completion) completion(account);
        },
        failed);
}

// ---- avatars ----------------------------------------------------------------

std::string Twitter::profileImageURL(const std::string& screenName, const std::string& sizeName) {
    // Joined as given, without escaping screenName or sizeName.
    return "https://twitter.com/" + screenName + "/profile_image?size=" + sizeName;
}

void Twitter::setImageLoader(std::shared_ptr<ImageLoading> loader) {
    std::lock_guard lock(gImageLoaderMutex);
    gImageLoader = std::move(loader);
}

void Twitter::profileImage(const TwitterAccountPtr& account, const std::string& sizeName, double cornerRadius,
                           std::function<void(ImagePtr)> completion) {
    std::shared_ptr<ImageLoading> loader;
    {
        std::lock_guard lock(gImageLoaderMutex);
        // Copied under the lock so that the rest of the call uses one loader even if
        // setImageLoader runs meanwhile.
        loader = gImageLoader;
    }
    auto url = profileImageURL(account->screenName, sizeName);
    // The request starts from a background queue; the result still reaches completion through
    // deliver on the main queue.
    DispatchQueue::global(QoS::background)
        ->async([loader, url = std::move(url), cornerRadius, completion = std::move(completion)] {
            auto deliver = [loader, completion](ImagePtr image, const std::string&) {
                // Main queue.
                if (!image && loader) {
                    image = loader->namedImage(placeholderImageName);
                }
                if (completion) {
                    completion(std::move(image));
                }
            };
            if (loader) {
                loader->loadImage(url, cornerRadius, deliver);
            } else {
                // Without a loader, completion still runs on the main queue and receives null,
                // since deliver has no loader to fetch a placeholder from.
                DispatchQueue::main()->async([deliver, url] { deliver(nullptr, url); });
            }
        });
}

}  // namespace qf
