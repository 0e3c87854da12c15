/*
 * Preference pane for the share destination. Its one button calls the injected reinstall function
 * and shows the outcome in a sheet. reinstallSheet is a free function, so the sheet's wording
 * depends only on the result and the folder, not on the pane.
 */
#include "app/preferences/fcpx_dest_view_controller.h"

#include <QCoreApplication>
#include <QDir>

#include "ui_fcpx_dest_view.h"

namespace qf {
namespace {

QString text(const char* english) {
    return QCoreApplication::translate("Preferences", english, "FCPX Preference");
}

}  // namespace

// Only Result::installed counts as success. Any other result gives the warning, which names the
// folder when there is one (in native separators) or else says the home folder could not be found.
Sheet reinstallSheet(ShareDestination::Result result, const std::optional<std::filesystem::path>& folder) {
    if (result == ShareDestination::Result::installed) {
        return Sheet{Sheet::Style::informational,
                     text("Extension installed"),
                     text("Please restart Final Cut Pro in order to use the extension."),
                     {}};
    }
    // Nothing new was written: the editor would not find Quillframe.
    const QString why =
        folder ? text(
                     "Quillframe could not write its share destination into the folder “%1”. Check that the "
                     "folder can be written to, then try again.")
                     .arg(QDir::toNativeSeparators(QString::fromStdString(folder->string())))
               : text(
                     "Quillframe could not find the folder for share destinations, because it cannot tell "
                     "where your home folder is.");
    return Sheet{Sheet::Style::warning, text("The extension could not be installed."), why, {}};
}

FCPXDestViewController::FCPXDestViewController(ShareDestinationReinstaller reinstaller,
                                               std::shared_ptr<SheetPresenter> sheets, QWidget* parent)
    : PreferencePane(parent),
      ui_(std::make_unique<Ui::FCPXDestView>()),
      reinstaller_(std::move(reinstaller)),
      sheets_(std::move(sheets)) {
    ui_->setupUi(this);
    connect(ui_->installButton, &QPushButton::clicked, this, [this] { reinstallFCPXExtension(); });
}

FCPXDestViewController::~FCPXDestViewController() = default;

QIcon FCPXDestViewController::toolbarItemImage() const { return preferencesImage("pref-fcp"); }

QString FCPXDestViewController::toolbarItemLabel() const {
    return QCoreApplication::translate("Preferences", "FCP Extension", "Preferences panel");
}

void FCPXDestViewController::reinstallFCPXExtension() {
    // An empty reinstall function counts as failed, so the user still sees the warning.
    const ShareDestination::Result result =
        reinstaller_.reinstall ? reinstaller_.reinstall() : ShareDestination::Result::failed;
    // With no presenter the reinstall still runs, but nothing is shown.
    if (sheets_) sheets_->present(window(), reinstallSheet(result, reinstaller_.folder), nullptr);
}

}  // namespace qf
