// The controller's set-up, its clean-up, the close confirmation and the
// small actions of the window's buttons.

#include <QDesktopServices>
#include <QLabel>
#include <QPlainTextEdit>

#include "app/services.h"
#include "platform/core/notification_center.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/value_label.h"
#include "window/colours.h"
#include "window/hourglass_button.h"
#include "window/main_view.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"

namespace qf {

void MainViewController::viewDidLoad() {
    const Outlets& o = outlets;
    if (o.mainView) o.mainView->setController(weak_from_this());
    showDropZone.set(!isSharer_);

    if (o.messageField) {
        QPalette palette = o.messageField->palette();
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Colours::messageText());
        o.messageField->setPalette(palette);
    }
    if (o.progressLabel) setTextColour(*o.progressLabel, Qt::black);
    if (o.trimMessage) setTextColour(*o.trimMessage, Colours::warning());

    canSend.set(false);
    if (HourglassButton* button = o.sendButton) {
        button->setEmptyImageName(QStringLiteral("bt-publish-filled"));
        button->setFullImageName(QStringLiteral("bt-publish"));
        button->setEmptyRolloverImageName(QStringLiteral("bt-stop-filled"));
        button->setFullRolloverImageName(QStringLiteral("bt-stop"));
        // Held weakly: the button lives in the window, which must not keep
        // its controller alive.
        button->setClickHandler([weak = weak_from_this()] {
            if (const auto self = weak.lock()) self->tweetPressed();
        });
    }
    setUpTwitter();
    updateCharacterCount();
}

void MainViewController::viewWillDisappear() {
    // An upload or an export still under way goes with the window, and so
    // does its file; whatever they (or the player) still report finds a
    // window that takes nothing more.
    twitter().cancelUploads();
    cancelCurrentExport();
    ++sendTag_;
    ++openingTag_;
    removePlayerObservers();
    removeTempVideo();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainViewController::askToClose() {
    if (*sent || !avPlayerItem_ || trimState == TrimState::tooShort) {
        closeWindow();
        return;
    }
    // One confirmation at a time.
    if (closeSheetShown_) return;
    const bool uploading = !*notYetSent;
    Sheet sheet;
    sheet.style = Sheet::Style::warning;
    if (uploading) {
        sheet.messageText = tr("Video has not yet finished uploading", "Close Window Confirmation");
        sheet.informativeText = tr("Do you wish to stop the upload?", "Close Window Confirmation");
        sheet.buttons = {tr("Stop Upload and Close", "Close Window Confirmation"),
                         tr("Cancel", "Close Window Confirmation")};
    } else {
        sheet.messageText = tr("Video not yet sent", "Close Window Confirmation");
        sheet.informativeText =
            tr("Are you sure you wish to abandon this tweet?", "Close Window Confirmation");
        sheet.buttons = {tr("Close", "Close Window Confirmation"), tr("Cancel", "Close Window Confirmation")};
    }
    closeSheetShown_ = true;
    QWidget* window = view() ? view()->window() : nullptr;
    sheets_->present(window, sheet, [weak = weak_from_this(), uploading](int response) {
        const auto self = weak.lock();
        if (!self) return;
        self->closeSheetShown_ = false;
        if (response != 0) return;
        if (uploading) self->twitter().cancelUploads();
        // A sharing window would complete its request here; nothing on this
        // platform hands one over, so it stays open.
        if (!self->isSharer_) self->closeWindow();
    });
}

void MainViewController::closeWindow() {
    QWidget* window = view() ? view()->window() : nullptr;
    if (auto* mainWindow = qobject_cast<MainWindow*>(window)) {
        mainWindow->closeWithoutAsking();
    } else if (window) {
        window->close();
    }
}

bool MainViewController::openFile(const std::filesystem::path& path, bool fromTempFile) {
    if (!isSharer_ && !Services::isAcceptibleFileType(path)) return false;
    openVideo(path, fromTempFile);
    return true;
}

void MainViewController::cancelPressed() {
    if (outlets.avPlayerView && outlets.avPlayerView->player()) outlets.avPlayerView->player()->pause();
    askToClose();
}

void MainViewController::audioPressed() {
    includeAudio.set(!*includeAudio);
    prepareVideoForTwitter();
    if (outlets.avPlayerView && outlets.avPlayerView->player()) {
        outlets.avPlayerView->player()->setMuted(!*includeAudio);
    }
}

void MainViewController::openLink() {
    if (twitterUrl) QDesktopServices::openUrl(*twitterUrl);
}

}  // namespace qf
