#pragma once

// The accounts pane: the stored accounts with their avatars, "+" to add one
// through the browser (with a waiting panel and Cancel meanwhile), "−" to
// remove the selected ones. The logic lives in AccountsModel; this view shows
// it and forwards the user's actions. Main thread.

#include <functional>
#include <memory>
#include <vector>

#include <QIcon>

#include "app/preferences/accounts_model.h"
#include "app/preferences/preference_pane.h"
#include "platform/qt/sheet_presenter.h"

namespace Ui {
class AccountsView;
}

namespace qf {

class AccountsViewController final : public PreferencePane {
    Q_OBJECT

public:
    static constexpr const char* paneIdentifier = "accounts";

    AccountsViewController(std::shared_ptr<SheetPresenter> sheets, ImageIcon iconOf,
                           QWidget* parent = nullptr);
    ~AccountsViewController() override;

    std::string identifier() const override { return paneIdentifier; }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;

    AccountsModel& model() { return model_; }
    const Ui::AccountsView& ui() const { return *ui_; }

private:
    void showRows(const std::vector<AccountsModel::Row>& rows);
    void showAdding(bool adding);
    void selectionChanged();
    void addFailed(const RequestError& error);

    std::unique_ptr<Ui::AccountsView> ui_;
    AccountsModel model_;
    std::shared_ptr<SheetPresenter> sheets_;
    ImageIcon iconOf_;
    std::vector<Subscription> subscriptions_;
    bool showingSelection_ = false;
};

// What the user reads when an account could not be added.
QString describeAddAccountFailure(const RequestError& error);

}  // namespace qf
