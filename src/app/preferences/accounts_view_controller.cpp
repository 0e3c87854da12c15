/*
 * Widget side of the accounts pane: it builds the form, forwards button presses and list selection
 * to AccountsModel, and redraws from the model's observables. showRows and selectionChanged share
 * showingSelection_. While showRows rewrites the list, the list's own selection signals are
 * ignored, so they cannot write a half-built selection back into the model. A failed add reaches
 * addFailed through the model's handler and becomes a warning sheet with
 * describeAddAccountFailure's text. Because subscriptions_ is declared after model_ and ui_, it is
 * destroyed before them.
 */
#include "app/preferences/accounts_view_controller.h"

#include <algorithm>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPixmap>

#include "ui_accounts_view.h"

namespace qf {
namespace {

// Translations are looked up in the "Preferences" context.
QString text(const char* english) { return QCoreApplication::translate("Preferences", english); }

// Rows without an avatar (yet) keep the text where the others have it.
QIcon blankIcon(QSize size) {
    QPixmap blank(size);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

}  // namespace

// A transport error reports the transport's own description. Any other error is read as the
// service's answer: a URL response payload gives its HTTP status in the message, and anything else
// gives the generic retry message.
QString describeAddAccountFailure(const RequestError& error) {
    if (const URLError* transport = urlError(error)) {
        return text("Quillframe could not reach Twitter: %1")
            .arg(QString::fromStdString(transport->localizedDescription()));
    }
    const ChirpError& answer = *chirpError(error);
    if (const auto* status = answer.kind.urlResponseErrorPayload()) {
        return text("Twitter refused the sign-in (HTTP status %1). Please try again later.")
            .arg(status->status);
    }
    return text("Twitter's answer to the sign-in could not be understood. Please try again.");
}

AccountsViewController::AccountsViewController(std::shared_ptr<SheetPresenter> sheets, ImageIcon iconOf,
                                               QWidget* parent)
    : PreferencePane(parent),
      ui_(std::make_unique<Ui::AccountsView>()),
      sheets_(std::move(sheets)),
      iconOf_(std::move(iconOf)) {
    ui_->setupUi(this);
    // The handler captures this, but model_ is a member, so it cannot outlive the view.
    model_.setAddFailureHandler([this](const RequestError& error) { addFailed(error); });

    connect(ui_->addButton, &QToolButton::clicked, this, [this] { model_.addAccount(); });
    connect(ui_->removeButton, &QToolButton::clicked, this, [this] { model_.removeAccount(); });
    connect(ui_->cancelButton, &QPushButton::clicked, this, [this] { model_.cancelAddingAccount(); });
    connect(ui_->accountTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });

    subscriptions_.push_back(model_.rows().observe([this](const auto& rows) { showRows(rows); }, true));
    subscriptions_.push_back(
        model_.canRemove().observe([this](bool can) { ui_->removeButton->setEnabled(can); }, true));
    subscriptions_.push_back(model_.adding().observe([this](bool adding) { showAdding(adding); }, true));
}

AccountsViewController::~AccountsViewController() = default;

QIcon AccountsViewController::toolbarItemImage() const { return preferencesImage("pref-acc"); }

QString AccountsViewController::toolbarItemLabel() const {
    return QCoreApplication::translate("Preferences", "Accounts", "Preferences panel");
}

// The list is rebuilt only when the count or any screen name differs. Example: rows [a, b] against
// items [a, b] where b's avatar just arrived keeps both items and only resets the icons. A missing
// avatar, no iconOf_, or a null icon all fall back to the blank icon.
void AccountsViewController::showRows(const std::vector<AccountsModel::Row>& rows) {
    QListWidget& list = *ui_->accountTableView;
    const QSize iconSize = list.iconSize();
    bool sameAccounts = list.count() == static_cast<int>(rows.size());
    for (int i = 0; sameAccounts && i < list.count(); ++i) {
        sameAccounts =
            list.item(i)->text() == QString::fromStdString(rows[static_cast<std::size_t>(i)].screenName);
    }
    // The flag is set before clear() and setSelected(), because both emit selectionChanged. A
    // clear() would otherwise empty the model's selection.
    showingSelection_ = true;
    if (!sameAccounts) {
        list.clear();
        for (const auto& row : rows) list.addItem(QString::fromStdString(row.screenName));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QIcon icon = rows[i].avatar && iconOf_ ? iconOf_(rows[i].avatar) : QIcon();
        list.item(static_cast<int>(i))->setIcon(icon.isNull() ? blankIcon(iconSize) : icon);
    }
    // The selection is the model's (it follows accounts, not row numbers).
    const std::vector<std::size_t> selected = model_.selectedRows();
    for (int i = 0; i < list.count(); ++i) {
        const bool wanted =
            std::find(selected.begin(), selected.end(), static_cast<std::size_t>(i)) != selected.end();
        list.item(i)->setSelected(wanted);
    }
    showingSelection_ = false;
}

// Each selected row index goes to the model, which keeps screen names and drops indices past the
// end.
void AccountsViewController::selectionChanged() {
    if (showingSelection_) return;
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : ui_->accountTableView->selectionModel()->selectedRows()) {
        rows.push_back(static_cast<std::size_t>(index.row()));
    }
    model_.setSelectedRows(rows);
}

void AccountsViewController::showAdding(bool adding) {
    // Focus is checked before anything changes. When adding ends while Cancel has focus, focus
    // moves to the add button, which was just enabled again; otherwise it stays where the user
    // left it.
    const bool hadFocus = ui_->cancelButton->hasFocus();
    ui_->waitingPanel->setVisible(adding);
    ui_->addButton->setEnabled(!adding);
    if (adding) {
        ui_->cancelButton->setFocus();
    } else if (hadFocus) {
        ui_->addButton->setFocus();
    }
}

void AccountsViewController::addFailed(const RequestError& error) {
    // Without a presenter the failure is not shown.
    if (!sheets_) return;
    // The warning hangs on this pane's window, with no extra buttons and no completion.
    sheets_->present(window(),
                     Sheet{Sheet::Style::warning,
                           text("The account could not be added."),
                           describeAddAccountFailure(error),
                           {}},
                     nullptr);
}

}  // namespace qf
