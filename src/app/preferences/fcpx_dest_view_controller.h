#pragma once

// The video editor's pane: what the share destination is, and "Reinstall",
// which clears the editor's "calledByFCPX" flag and writes the file again,
// then tells in a sheet whether that worked. Main thread.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "app/preferences/preference_pane.h"
#include "app/share_destination.h"
#include "platform/qt/sheet_presenter.h"

namespace Ui {
class FCPXDestView;
}

namespace qf {

struct ShareDestinationReinstaller {
    // Clears the flag and writes the file (AppDelegate::reinstallFCPDest).
    std::function<ShareDestination::Result()> reinstall;
    // Where the file goes (none: there is no such folder).
    std::optional<std::filesystem::path> folder;
};

class FCPXDestViewController final : public PreferencePane {
    Q_OBJECT

public:
    static constexpr const char* paneIdentifier = "fcpxdest";

    FCPXDestViewController(ShareDestinationReinstaller reinstaller, std::shared_ptr<SheetPresenter> sheets,
                           QWidget* parent = nullptr);
    ~FCPXDestViewController() override;

    std::string identifier() const override { return paneIdentifier; }
    QIcon toolbarItemImage() const override;
    QString toolbarItemLabel() const override;

    const Ui::FCPXDestView& ui() const { return *ui_; }

    // The button's action.
    void reinstallFCPXExtension();

private:
    std::unique_ptr<Ui::FCPXDestView> ui_;
    ShareDestinationReinstaller reinstaller_;
    std::shared_ptr<SheetPresenter> sheets_;
};

// What the user is told after a reinstall.
Sheet reinstallSheet(ShareDestination::Result result, const std::optional<std::filesystem::path>& folder);

}  // namespace qf
