// The window's send road: the send button, the wait for the export, the
// logon check of the chosen account, the upload with its progress, the
// result (history entry, or a sheet), and the return to a window that can
// send again.
//
// The logon check answers on the main queue; the upload reports on its
// session's queue and every report is handed to the main queue. Each send
// carries the window's send tag: once the window has returned to idle (a
// stop, a failure), the answers of that send are stale and are dropped.

#include <QDateTime>
#include <QPlainTextEdit>

#include "accounts/twitter_uploader.h"
#include "window/artwork.h"
#include "window/colours.h"
#include "window/history_file.h"
#include "window/hourglass_button.h"
#include "window/image_button.h"
#include "window/main_view_controller.h"
#include "window/progress_relay.h"
#include "window/send_status.h"

namespace qf {

void MainViewController::tweetPressed() {
    if (*notYetSent && !waitingToSend) {
        tweet();
        return;
    }
    // A press during a send stops it. Once the tweet's request has gone out,
    // the service may post the tweet whatever becomes of its answer.
    const std::shared_ptr<TwitterUploader> uploader = uploader_.lock();
    twitter().cancelUploads();
    const bool tweetMayBePosted = uploader && uploader->tweetRequestSent();
    prepareToResend();
    if (tweetMayBePosted) {
        Sheet sheet;
        sheet.style = Sheet::Style::warning;
        sheet.messageText = tr("The send was stopped while the tweet was being posted.");
        sheet.informativeText = send::tweetMayBePostedText();
        sheets_->present(view() ? view()->window() : nullptr, sheet, nullptr);
    }
}

void MainViewController::tweet() {
    // An export that failed is tried once more before the send waits for it.
    if (exportSession_.failed) prepareVideoForTwitter();
    // A movie that has just opened is exported once it is rated: a send
    // waits for that export as for one under way.
    const bool exportToCome = ratingPending();
    const bool exportStarted = exportSession_.session && exportSession_.outputURL;
    if (!(exportStarted || exportToCome) || *messageTooLong) {
        waitingToSend = false;
        if (outlets.sendButton) outlets.sendButton->showRollOver(false, true);
        // A movie the trim poll gave up on is never exported (a failed export
        // has said why already): the press says so rather than do nothing.
        if (*hasVideo && !*messageTooLong && !exportSession_.failed) movieNeverRated();
        return;
    }
    notYetSent.set(false);
    if (outlets.sendButton) outlets.sendButton->showRollOver(true, false);
    setSendEnabledState();
    stopTrimming();
    showTrimAlertImage.set(false);
    if (!*videoPrepared) {
        // The export's completion sends.
        waitingToSend = true;
        paceExport();
        // No report comes before the export starts; the wait shows from now.
        if (exportToCome) showPreparingProgress(0);
        return;
    }
    waitingToSend = false;
    if (!currentTwitterAccount) {
        noAccountToSendFrom();
        return;
    }
    uploadProgressShown_ = 0;
    twitter().logon(currentTwitterAccount,
                    [weak = weak_from_this(), tag = sendTag_](const TwitterLogonResult& result) {
                        // Main queue.
                        const auto self = weak.lock();
                        if (self && self->sendTag_ == tag) self->startUpload(result);
                    });
}

void MainViewController::noAccountToSendFrom() {
    Sheet sheet;
    sheet.style = Sheet::Style::warning;
    sheet.messageText = tr("No account to send from");
    sheet.informativeText = tr("Choose an account with the picture beside the tweet, or add one.");
    prepareToResend();
    sheets_->present(view() ? view()->window() : nullptr, sheet, nullptr);
}

void MainViewController::movieNeverRated() {
    returnToIdle();
    Sheet sheet;
    sheet.style = Sheet::Style::warning;
    sheet.messageText = tr("The video could not be prepared for sending.");
    sheet.informativeText = tr("The movie did not become ready to play.");
    sheets_->present(view() ? view()->window() : nullptr, sheet, nullptr);
}

void MainViewController::startUpload(const TwitterLogonResult& result) {
    switch (result.kind()) {
    case TwitterLogonResult::Case::success: break;
    case TwitterLogonResult::Case::unauthorized: logOnFailed(twitter().twitterAccount()); return;
    case TwitterLogonResult::Case::unableToConnect: showLogOnError(*result.error()); return;
    }
    trimMessageColour.set(QColor(Qt::white));
    trimMessageText.set(send::uploadText(0));
    setSendPercent(send::uploadPercent(0));

    auto uploader = TwitterUploader::make(twitter().chirp(), false);
    twitter().setTwitterUploader(uploader);
    uploader_ = uploader;
    const std::weak_ptr<MainViewController> weak = weak_from_this();
    const std::uint64_t tag = sendTag_;
    auto progress = ProgressRelay::make([weak, tag](float value) {
        // Main queue.
        const auto self = weak.lock();
        if (self && self->sendTag_ == tag) self->showUploadProgress(value);
    });
    uploader->upload(
        *exportSession_.outputURL, tweetText().toStdString(),
        [progress](float value) { progress->report(value); },  // the upload's queue
        [weak, tag](const TwitterUploadResult& result) {
            // The upload's queue (or this thread, when the file cannot be read).
            DispatchQueue::main()->async([weak, tag, result] {
                // Main queue.
                const auto self = weak.lock();
                if (self && self->sendTag_ == tag) self->uploadFinished(result);
            });
        });
}

void MainViewController::logOnFailed(const TwitterAccountPtr& refused) {
    showAvatar(artwork::icon("bt-user"));
    Sheet sheet;
    sheet.style = Sheet::Style::warning;
    sheet.messageText = tr("Unable to log on to account %1")
                            .arg(refused ? QString::fromStdString(refused->screenName) : QString());
    sheet.informativeText = tr("Access to this account has been refused. Please try adding it again.");
    sheets_->present(view() ? view()->window() : nullptr, sheet, [weak = weak_from_this(), refused](int) {
        if (const auto self = weak.lock()) self->removeRefusedAccount(refused);
    });
}

void MainViewController::removeRefusedAccount(const TwitterAccountPtr& refused) {
    // The window lets the account go before the removal is announced, so
    // that it does not pick another account for the send that failed.
    if (currentTwitterAccount && refused && currentTwitterAccount->screenName == refused->screenName) {
        selectAccount(nullptr);
    }
    if (refused) Twitter::removeAccount({refused->screenName});
    prepareToResend();
}

void MainViewController::showLogOnError(const RequestError& error) {
    currentTwitterAccount = nullptr;
    showAvatar(artwork::icon("bt-user"));
    Sheet sheet;
    sheet.style = Sheet::Style::warning;
    sheet.messageText = tr("Quillframe could not check the account with Twitter.");
    if (const URLError* transport = urlError(error)) {
        sheet.informativeText = QString::fromStdString(transport->localizedDescription());
    } else if (const auto* status = chirpError(error)->kind.urlResponseErrorPayload()) {
        sheet.informativeText = tr("Twitter answered with HTTP status %1.").arg(status->status);
    } else {
        sheet.informativeText = QString::fromStdString(describe(error));
    }
    sheets_->present(view() ? view()->window() : nullptr, sheet, [weak = weak_from_this()](int) {
        if (const auto self = weak.lock()) self->prepareToResend();
    });
}

void MainViewController::showUploadProgress(float progress) {
    // A chunk sent again, or the service's processing after the last chunk,
    // never takes the display back.
    if (progress < uploadProgressShown_) progress = uploadProgressShown_;
    uploadProgressShown_ = progress;
    trimMessageColour.set(QColor(Qt::white));
    trimMessageText.set(send::uploadText(progress));
    setSendPercent(send::uploadPercent(progress));
}

void MainViewController::uploadFinished(const TwitterUploadResult& result) {
    if (!result.succeeded()) {
        if (const std::optional<send::FailureText> failure = send::failureText(result)) {
            reportSendingError(*failure);
        } else {
            prepareToResend();  // stopped: nothing to say
        }
        return;
    }
    twitterUrl = result.url() ? std::optional(QUrl(QString::fromStdString(*result.url()))) : std::nullopt;
    removePreparedVideo();
    addURLToHistory();
    if (isSharer_) {
        openLink();
        return;
    }
    trimMessageText.set(std::nullopt);
    sent.set(true);
    // Done: the button neither sends nor stops any more.
    setSendEnabledState();
    if (outlets.sendButton) outlets.sendButton->showRollOver(false, true);
}

void MainViewController::reportSendingError(const send::FailureText& failure) {
    Sheet sheet;
    sheet.style = Sheet::Style::warning;
    sheet.messageText = failure.message;
    sheet.informativeText = failure.details;
    sheets_->present(view() ? view()->window() : nullptr, sheet, [weak = weak_from_this()](int) {
        if (const auto self = weak.lock()) self->prepareToResend();
    });
}

void MainViewController::returnToIdle() {
    ++sendTag_;
    uploader_.reset();
    waitingToSend = false;
    notYetSent.set(true);
    paceExport();
    trimMessageText.set(std::nullopt);
    setSendPercent(0);
    if (outlets.sendButton) outlets.sendButton->showRollOver(false, true);
    startTrimming();
    setSendEnabledState();
}

void MainViewController::prepareToResend() {
    returnToIdle();
    // Every retry sends a freshly exported file.
    prepareVideoForTwitter();
}

void MainViewController::addURLToHistory() {
    if (!twitterUrl || !sourceUrl_) return;
    History::record(sourceUrl_->string(), twitterUrl->toString().toStdString(),
                    std::chrono::system_clock::now());
}

QString MainViewController::tweetText() const {
    return outlets.messageField ? outlets.messageField->toPlainText() : *message;
}

}  // namespace qf
