#include "app/preferences/accounts_model.h"

#include <algorithm>

namespace qf {

AccountsModel::AccountsModel() {
    auto& center = NotificationCenter::defaultCenter();
    for (const std::string_view name :
         {Twitter::accountsAddedNotification, Twitter::accountsRemovedNotification}) {
        std::weak_ptr<int> alive = lifetime_;
        // The posting thread: the main thread.
        observers_.push_back(center.addObserverForName(std::string(name), [this, alive](const Notification&) {
            if (alive.lock()) updateAccounts();
        }));
    }
    updateAccounts();
}

AccountsModel::~AccountsModel() {
    for (const auto& observer : observers_) NotificationCenter::defaultCenter().removeObserver(observer);
    if (logon_) logon_->cancel();
}

void AccountsModel::updateAccounts() {
    const std::vector<TwitterAccountPtr> accounts = Twitter::loadAccounts();
    std::vector<Row> rows;
    std::set<std::string> stored;
    for (const auto& account : accounts) {
        stored.insert(account->screenName);
        const auto known = avatars_.find(account->screenName);
        rows.push_back({account->screenName, known == avatars_.end() ? nullptr : known->second});
    }
    // Forget what belongs to accounts no longer stored: one added again under
    // the same name gets its avatar afresh.
    std::erase_if(selected_, [&](const std::string& name) { return !stored.contains(name); });
    std::erase_if(avatars_, [&](const auto& entry) { return !stored.contains(entry.first); });
    rows_.set(std::move(rows));
    canRemove_.set(!selected_.empty());
    for (const auto& account : accounts) {
        if (!avatars_.contains(account->screenName)) fetchAvatar(account->screenName, account);
    }
}

void AccountsModel::fetchAvatar(const std::string& screenName, const TwitterAccountPtr& account) {
    if (!fetching_.insert(screenName).second) return;
    std::weak_ptr<int> alive = lifetime_;
    Twitter::profileImage(account, avatarSize, avatarCornerRadius, [this, alive, screenName](ImagePtr image) {
        // Main queue.
        if (alive.lock()) avatarArrived(screenName, std::move(image));
    });
}

void AccountsModel::avatarArrived(const std::string& screenName, ImagePtr image) {
    fetching_.erase(screenName);
    // The rows may have changed since the request: the image goes to the row
    // that shows this account now, if any, and never to one that took its place.
    std::vector<Row> rows = rows_.get();
    bool shown = false;
    for (Row& row : rows) {
        if (row.screenName != screenName) continue;
        row.avatar = image;
        shown = true;
    }
    if (!shown || !image) return;  // none this time: the next reload asks again
    avatars_[screenName] = std::move(image);
    rows_.set(std::move(rows));
}

void AccountsModel::setSelectedRows(const std::vector<std::size_t>& rows) {
    selected_.clear();
    for (const std::size_t row : rows) {
        if (row < rows_->size()) selected_.insert((*rows_)[row].screenName);
    }
    canRemove_.set(!selected_.empty());
}

std::vector<std::size_t> AccountsModel::selectedRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < rows_->size(); ++row) {
        if (selected_.contains((*rows_)[row].screenName)) rows.push_back(row);
    }
    return rows;
}

void AccountsModel::addAccount() {
    if (adding_.get()) return;
    adding_.set(true);
    std::weak_ptr<int> alive = lifetime_;
    logon_ = Twitter::addAccount([this, alive](const Expected<TwitterAccountPtr, RequestError>& result) {
        // Main queue; the account, when there is one, is stored and listed already.
        if (alive.lock()) addingEnded(result);
    });
}

void AccountsModel::addingEnded(const Expected<TwitterAccountPtr, RequestError>& result) {
    logon_.reset();
    if (result) {
        selected_ = {(*result)->screenName};
        canRemove_.set(true);
        rows_.notify();  // the selection changed
    }
    adding_.set(false);
    // A logon started elsewhere ends this one as cancelled: nothing to tell.
    const URLError* transport = result ? nullptr : urlError(result.error());
    const bool cancelled = transport != nullptr && transport->isCancelled();
    if (!result && !cancelled && addFailed_) addFailed_(result.error());
}

void AccountsModel::cancelAddingAccount() {
    if (!adding_.get()) return;
    if (auto logon = std::move(logon_)) logon->cancel();
    adding_.set(false);
}

void AccountsModel::removeAccount() {
    if (selected_.empty()) return;
    const std::vector<std::string> names(selected_.begin(), selected_.end());
    Twitter::removeAccount(names);  // the notification reloads the rows
}

}  // namespace qf
