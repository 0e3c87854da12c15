// The controller's state: its observers and the send rule.

#include "window/main_view_controller.h"

#include "platform/core/notification_center.h"
#include "video/asset_export_session.h"
#include "video/modernizer.h"
#include "window/clock_animation.h"

namespace qf {

MainViewController::MainViewController(std::shared_ptr<SheetPresenter> sheets)
    : movieNeedsConverting(Modernizer::urlNeedsModernizing),
      makeExportSession(AssetExportSession::make),
      sheets_(std::move(sheets)),
      twitter_(std::make_unique<Twitter>()) {
    // The observers below call back into this controller, so they are registered once the members
    // they touch have been set up.
    observeState();
}

MainViewController::~MainViewController() {
    // The trim poll, uploads and export are stopped here so that none of them carries on for a
    // controller that is gone.
    if (trimPoll_) trimPoll_->cancel();
    twitter_->cancelUploads();
    cancelCurrentExport();
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MainViewController::observeState() {
    subscriptions_.push_back(includeAudio.observe([this](bool include) {
        audioButtonImage.set(include ? QStringLiteral("bt-audio-on") : QStringLiteral("bt-audio-off"));
        audioButtonImageClicked.set(include ? QStringLiteral("bt-audio-on-click")
                                            : QStringLiteral("bt-audio-off-click"));
    }));
    subscriptions_.push_back(hasVideo.observe([this](bool loaded) {
        canMute.set(loaded);
        setSendEnabledState();
    }));
    // Muting and tweeting stay open only while nothing has been sent; a send under way locks both.
    subscriptions_.push_back(notYetSent.observe([this](bool open) {
        setSendEnabledState();
        canMute.set(open);
        canTweet.set(open);
    }));
    subscriptions_.push_back(messageTooLong.observe([this](bool) { setSendEnabledState(); }));
    // The export's end lets a send that waits for it go on.
    subscriptions_.push_back(videoPrepared.observe([this](bool prepared) {
        // The send that waited re-enters tweet(), which now finds the video prepared and goes on
        // to the logon check.
        if (prepared && waitingToSend) tweet();
    }));
}

void MainViewController::setSendEnabledState() {
    // A movie rated too short never sends, whatever the account, message or video.
    if (trimState == TrimState::tooShort) {
        canSend.set(false);
        return;
    }
    // Example: with an account chosen, a video loaded, a message within the limit and nothing sent
    // yet, sending is allowed; any one failing turns it off.
    canSend.set(currentTwitterAccount != nullptr && *hasVideo && !*messageTooLong && !*sent);
}

}  // namespace qf
