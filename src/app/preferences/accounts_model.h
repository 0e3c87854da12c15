#pragma once

// What the accounts pane shows and does, without widgets: the stored accounts
// with their avatars, the rows the user selected, and adding an account
// through the browser (a waiting state the user can cancel) or removing the
// selected ones. The list follows "accountsAddedNotification" and
// "accountsRemovedNotification" from any sender, so every change made
// elsewhere shows here too.
//
// Main thread; avatars and the logon's end arrive on the main queue.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "accounts/twitter.h"
#include "platform/core/notification_center.h"
#include "platform/core/observable.h"

namespace qf {

class AccountsModel {
public:
    // The size of avatar the list asks for, and its corners (none).
    static constexpr const char* avatarSize = "bigger";
    static constexpr double avatarCornerRadius = 0;

    struct Row {
        std::string screenName;
        ImagePtr avatar;  // null until it arrives
        friend bool operator==(const Row&, const Row&) = default;
    };

    // Loads the stored accounts and starts following the notifications.
    AccountsModel();
    // Stops following them; an account still being added is given up.
    ~AccountsModel();
    AccountsModel(const AccountsModel&) = delete;
    AccountsModel& operator=(const AccountsModel&) = delete;

    // The stored accounts in stored order.
    const Observable<std::vector<Row>>& rows() const { return rows_; }
    // Whether any row is selected (the remove action's state).
    const Observable<bool>& canRemove() const { return canRemove_; }
    // Whether an account is being added (the browser is open on the service's
    // sign-in page); the add action waits meanwhile.
    const Observable<bool>& adding() const { return adding_; }

    // Reads the stored accounts again. The selection keeps the accounts still
    // stored; avatars not yet known are fetched.
    void updateAccounts();

    // The rows the user selected (indices into rows(); others are ignored).
    void setSelectedRows(const std::vector<std::size_t>& rows);
    std::vector<std::size_t> selectedRows() const;

    // Starts adding an account in the browser (nothing while one is being
    // added). When it has been added it is the one row selected; when it
    // could not be, failed runs with the reason.
    void addAccount();
    // Gives the account being added up: the browser's answer, should it still
    // come, is ignored.
    void cancelAddingAccount();
    void setAddFailureHandler(std::function<void(const RequestError&)> failed) {
        addFailed_ = std::move(failed);
    }

    // Removes the selected accounts, and no other.
    void removeAccount();

private:
    void fetchAvatar(const std::string& screenName, const TwitterAccountPtr& account);
    void avatarArrived(const std::string& screenName, ImagePtr image);
    void addingEnded(const Expected<TwitterAccountPtr, RequestError>& result);

    Observable<std::vector<Row>> rows_;
    Observable<bool> canRemove_{false};
    Observable<bool> adding_{false};
    std::set<std::string> selected_;  // by screen name: rows move when others go
    std::map<std::string, ImagePtr> avatars_;
    std::set<std::string> fetching_;
    std::shared_ptr<OAuthLogon> logon_;
    std::function<void(const RequestError&)> addFailed_;
    std::vector<ObserverToken> observers_;
    // Late callbacks hold it weakly and do nothing once the model is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
};

}  // namespace qf
