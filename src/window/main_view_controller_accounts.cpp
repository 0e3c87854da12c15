// The accounts of a window and the count of its tweet: the account chosen
// at start-up, the avatar button with its menu of the stored accounts (and
// the way to add one in the preferences), the following of accounts added
// or removed anywhere in the application, and the characters left.

#include <QMenu>
#include <QPlainTextEdit>
#include <QProxyStyle>

#include <algorithm>

#include "platform/core/user_defaults.h"
#include "tweettext/tweet_text.h"
#include "window/artwork.h"
#include "window/image_button.h"
#include "window/main_view_controller.h"
#include "window/preferences_opener.h"

namespace qf {
namespace {

constexpr std::string_view lastAccountKey = "lastAccount";
constexpr std::string_view placeholderImage = "bt-user";
constexpr int menuImageSize = 40;
// Where the menu opens, in the avatar button's coordinates: its last entry
// (adding an account) there.
constexpr QPoint menuLocation(0, -60);

// Menus that show their entries' pictures at the avatars' size.
class AccountsMenuStyle final : public QProxyStyle {
public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SmallIconSize) return menuImageSize;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

// The service's configured lengths; a negative one counts as none.
std::uint64_t urlLength(std::int64_t configured) {
    return static_cast<std::uint64_t>(std::max<std::int64_t>(configured, 0));
}

}  // namespace

void MainViewController::setUpTwitter() {
    logOnToMostRecentAccount();
    createAccountsMenu();
    NotificationCenter& centre = NotificationCenter::defaultCenter();
    const std::weak_ptr<MainViewController> weak = weak_from_this();
    // Both are posted on the main thread and handled at once.
    centre.addObserver(this, std::string(Twitter::accountsRemovedNotification), [weak](const Notification&) {
        if (const auto self = weak.lock()) self->handleAccountsRemoved();
    });
    centre.addObserver(this, std::string(Twitter::accountsAddedNotification),
                       [weak](const Notification& notification) {
                           if (const auto self = weak.lock()) self->handleAccountAdded(notification);
                       });
}

void MainViewController::logOnToMostRecentAccount() {
    const std::optional<std::string> last =
        UserDefaults::standard()->stringForKey(std::string(lastAccountKey));
    if (last) {
        for (auto& account : Twitter::loadAccounts()) {
            if (account->screenName == *last) {
                selectAccount(account);
                return;
            }
        }
    }
    logOnToFirstAccount();
}

void MainViewController::logOnToFirstAccount() {
    const std::vector<TwitterAccountPtr> accounts = Twitter::loadAccounts();
    selectAccount(accounts.empty() ? nullptr : accounts.front());
}

void MainViewController::selectAccount(const TwitterAccountPtr& account) {
    const auto defaults = UserDefaults::standard();
    defaults->set(std::string(lastAccountKey), account ? account->screenName : std::string());
    currentTwitterAccount = account;
    if (account) {
        Twitter::profileImage(account, "bigger", 10.0,
                              [weak = weak_from_this(), account](const ImagePtr& image) {
                                  // Main queue. An avatar that arrives after another account was
                                  // chosen is not shown.
                                  const auto self = weak.lock();
                                  if (!self || self->currentTwitterAccount != account) return;
                                  const QIcon icon = iconOf(image);
                                  self->showAvatar(icon.isNull() ? artwork::icon(placeholderImage) : icon);
                              });
    } else {
        showAvatar(artwork::icon(placeholderImage));
    }
    defaults->synchronize();
    setSendEnabledState();
}

void MainViewController::showAvatar(const QIcon& image) {
    if (outlets.avatarButton) outlets.avatarButton->setImages(image, image);
}

void MainViewController::handleAccountAdded(const Notification& notification) {
    const auto* added = std::any_cast<TwitterAccountPtr>(&notification.object);
    if (!currentTwitterAccount) {
        selectAccount(added ? *added : nullptr);
    } else if (added && *added && (*added)->screenName == currentTwitterAccount->screenName) {
        // The same account added again: its new token is the one to send with.
        currentTwitterAccount = *added;
    }
    createAccountsMenu();
}

void MainViewController::handleAccountsRemoved() {
    if (currentTwitterAccount) {
        // The list holds new objects: the current account is found by its
        // screen name, and a window whose account is still stored keeps it.
        const std::vector<TwitterAccountPtr> accounts = Twitter::loadAccounts();
        const auto kept =
            std::find_if(accounts.begin(), accounts.end(), [this](const TwitterAccountPtr& account) {
                return account->screenName == currentTwitterAccount->screenName;
            });
        if (kept == accounts.end()) logOnToFirstAccount();
    }
    createAccountsMenu();
}

void MainViewController::createAccountsMenu() {
    if (accountsMenu) {
        accountsMenu->close();
        accountsMenu->deleteLater();
    }
    // A controller without its window has nothing to show a menu on.
    if (!outlets.avatarButton) return;
    auto* menu = new QMenu(outlets.avatarButton);  // owned by the avatar button
    auto* style = new AccountsMenuStyle;
    style->setParent(menu);
    menu->setStyle(style);
    menu->setAccessibleName(tr("Accounts"));
    accountsMenu = menu;

    for (const TwitterAccountPtr& account : Twitter::loadAccounts()) {
        QAction* item = menu->addAction(QString::fromStdString(account->screenName));
        item->setCheckable(true);
        QObject::connect(item, &QAction::triggered, this, [this, account] { selectAccount(account); });
        Twitter::profileImage(account, "normal", 5.0,
                              [item = QPointer<QAction>(item)](const ImagePtr& image) {
                                  // Main queue; the menu may have been rebuilt meanwhile.
                                  if (!item) return;
                                  const QIcon icon = iconOf(image);
                                  if (!icon.isNull()) {
                                      item->setIcon(QIcon(icon.pixmap(QSize(menuImageSize, menuImageSize))));
                                  }
                              });
    }
    // A command, not a choice: it carries no check mark.
    QAction* add = menu->addAction(tr("Add Twitter Account...", "Menu"));
    QObject::connect(add, &QAction::triggered, this, [] { openPreferences("accounts"); });
    QObject::connect(menu, &QMenu::aboutToShow, this, [this, menu = QPointer<QMenu>(menu)] {
        if (!menu) return;
        for (QAction* item : menu->actions()) validateMenuItem(*item);
    });
}

void MainViewController::avatarPressed() {
    if (!accountsMenu || !outlets.avatarButton) return;
    const QList<QAction*> items = accountsMenu->actions();
    accountsMenu->popup(outlets.avatarButton->mapToGlobal(menuLocation),
                        items.isEmpty() ? nullptr : items.back());
}

void MainViewController::validateMenuItem(QAction& item) const {
    item.setChecked(currentTwitterAccount &&
                    item.text() == QString::fromStdString(currentTwitterAccount->screenName));
}

void MainViewController::updateCharacterCount() {
    const std::int64_t remaining = TweetText::remainingCharacterCount(
        utf16(tweetText()), urlLength(Twitter::shortURLLength()), urlLength(Twitter::shortURLLengthHTTPS()));
    messageTooLong.set(remaining < 0);
    remainingCountString.set(QString::number(remaining));
}

}  // namespace qf
