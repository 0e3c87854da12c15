/*
 * Binds the updates form to an UpdateSettingsModel. User actions on the check box, the interval
 * menu and the button call into the model. The model's three observables redraw the whole form
 * through showState(), so the widgets follow the model rather than what was clicked.
 */
#include "app/preferences/software_updates_view_controller.h"

#include <QCoreApplication>
#include <QSignalBlocker>

#include "app/updates/update_alerts.h"
#include "ui_software_updates_view.h"

namespace qf {

SoftwareUpdatesViewController::SoftwareUpdatesViewController(std::shared_ptr<Updater> updater,
                                                             std::shared_ptr<SheetPresenter> sheets,
                                                             QWidget* parent)
    : PreferencePane(parent),
      ui_(std::make_unique<Ui::SoftwareUpdatesView>()),
      model_(std::move(updater)),
      sheets_(std::move(sheets)) {
    ui_->setupUi(this);
    // Items are added in the order of UpdateSettingsModel::intervals, so a menu index and an
    // interval index are the same number.
    for (const auto& interval : UpdateSettingsModel::intervals) {
        ui_->intervalComboBox->addItem(QCoreApplication::translate("Preferences", interval.title, "Prefs"));
    }
    ui_->noFeedLabel->setVisible(!model_.available());
    // The checking label keeps its room while hidden, so that nothing moves.
    QSizePolicy policy = ui_->checkingLabel->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    ui_->checkingLabel->setSizePolicy(policy);

    connect(ui_->automaticCheckBox, &QCheckBox::toggled, this,
            [this](bool on) { model_.setAutomaticallyChecks(on); });
    // activated fires only for user choices, not for setCurrentIndex in showState(), so redrawing
    // never writes the interval back.
    connect(ui_->intervalComboBox, &QComboBox::activated, this,
            [this](int index) { model_.setIntervalIndex(static_cast<std::size_t>(index)); });
    connect(ui_->checkNowButton, &QPushButton::clicked, this, [this] { checkNow(); });

    subscriptions_.push_back(model_.automaticallyChecks().observe([this](bool) { showState(); }));
    subscriptions_.push_back(model_.intervalIndex().observe([this](std::size_t) { showState(); }));
    subscriptions_.push_back(model_.checking().observe([this](bool) { showState(); }));
    showState();
}

SoftwareUpdatesViewController::~SoftwareUpdatesViewController() = default;

QIcon SoftwareUpdatesViewController::toolbarItemImage() const { return preferencesImage("SoftwareUpdate"); }

QString SoftwareUpdatesViewController::toolbarItemLabel() const {
    return QCoreApplication::translate("Preferences", "Updates", "Preferences panel");
}

// Re-reads the updater's settings each time the pane comes into view, so changes made elsewhere
// show.
void SoftwareUpdatesViewController::paneWillAppear() { model_.refresh(); }

void SoftwareUpdatesViewController::showState() {
    const bool available = model_.available();
    const bool automatic = model_.automaticallyChecks().get();
    const bool checking = model_.checking().get();
    {
        // Without the blocker, showing the box unchecked because there is no feed would emit
        // toggled(false) and switch automatic checks off in the updater.
        const QSignalBlocker blocker(ui_->automaticCheckBox);
        ui_->automaticCheckBox->setChecked(available && automatic);
    }
    ui_->intervalComboBox->setCurrentIndex(static_cast<int>(model_.intervalIndex().get()));
    ui_->automaticCheckBox->setEnabled(available);
    ui_->intervalLabel->setEnabled(available && automatic);
    ui_->intervalComboBox->setEnabled(available && automatic);
    ui_->checkNowButton->setEnabled(available && !checking);
    ui_->checkingLabel->setVisible(checking);
}

void SoftwareUpdatesViewController::checkNow() {
    // The model ignores the outcome once it is destroyed, which also covers this pane that owns
    // it; with no sheet presenter the outcome is not shown.
    model_.checkNow([this](const UpdateCheck& check) {
        // Main queue.
        if (sheets_) presentUpdateCheck(check, model_.currentVersion(), *sheets_, window());
    });
}

}  // namespace qf
