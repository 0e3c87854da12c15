#pragma once

// The updates pane: automatic checks on or off, how often, and "Check Now",
// whose outcome shows in a sheet. Bound to the application's Updater through
// UpdateSettingsModel; without an update feed the pane says so and its
// controls are disabled. Main thread.

#include <memory>
#include <vector>

#include "app/preferences/preference_pane.h"
#include "app/preferences/update_settings_model.h"
#include "platform/qt/sheet_presenter.h"

namespace Ui {
class SoftwareUpdatesView;
}

namespace qf {

class SoftwareUpdatesViewController final : public PreferencePane {
    Q_OBJECT

public:
    static constexpr const char* paneIdentifier = "updates";

    SoftwareUpdatesViewController(std::shared_ptr<Updater> updater, std::shared_ptr<SheetPresenter> sheets,
                                  QWidget* parent = nullptr);
    ~SoftwareUpdatesViewController() override;

    std::string identifier() const override { return paneIdentifier; }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;
    void paneWillAppear() override;

    UpdateSettingsModel& model() { return model_; }
    const Ui::SoftwareUpdatesView& ui() const { return *ui_; }

private:
    void showState();
    void checkNow();

    std::unique_ptr<Ui::SoftwareUpdatesView> ui_;
    UpdateSettingsModel model_;
    std::shared_ptr<SheetPresenter> sheets_;
    std::vector<Subscription> subscriptions_;
};

}  // namespace qf
