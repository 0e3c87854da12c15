/*
 * Turns an update check into one sheet: informational for up to date or an offered update, a
 * warning for a failure. Only the offer takes a response, which opens its page through the given
 * opener.
 */
#include "app/updates/update_alerts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace qf {
namespace {

// Translations are looked up under the "Updates" context.
QString text(const char* english) { return QCoreApplication::translate("Updates", english); }

}  // namespace

void openInBrowser(const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); }

void presentUpdateCheck(const UpdateCheck& check, const std::string& currentVersion,
                        SheetPresenter& presenter, QWidget* window, URLOpener openURL) {
    const QString current = QString::fromStdString(currentVersion);
    const QString offered = QString::fromStdString(check.version);
    switch (check.outcome) {
    case UpdateCheck::Outcome::upToDate:
        presenter.present(window,
                          Sheet{Sheet::Style::informational,
                                text("Quillframe is up to date."),
                                text("Quillframe %1 is the newest version available.").arg(current),
                                {}},
                          nullptr);
        return;
    case UpdateCheck::Outcome::updateAvailable:
        presenter.present(
            window,
            Sheet{Sheet::Style::informational,
                  text("A new version of Quillframe is available."),
                  text("Quillframe %1 is available; you have %2. Would you like to see its page?")
                      .arg(offered, current),
                  {text("Show Page"), text("Not Now")}},
            [page = check.pageURL, openURL = std::move(openURL)](int response) {
                // Response 0 is the first button, "Show Page"; "Not Now" or a null opener does
                // nothing. The page was copied into the handler, so check need not outlive the
                // sheet.
                if (response == 0 && openURL) openURL(page);
            });
        return;
    case UpdateCheck::Outcome::failed:
        presenter.present(window,
                          Sheet{Sheet::Style::warning,
                                text("Quillframe could not check for updates."),
                                QString::fromStdString(check.error),
                                {}},
                          nullptr);
        return;
    }
}

}  // namespace qf
