// The movie's road through the window once it opens: loading into a new
// player, sizing the window to the picture, the trim poll and the ratings of
// the movie and of the selection, and trimming mode.

#include <QAction>
#include <QScreen>

#include <cmath>

#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "window/clock_animation.h"
#include "window/colours.h"
#include "window/controls_view.h"
#include "window/main_view_controller.h"
#include "window/main_window.h"
#include "window/video_view.h"

namespace qf {
namespace {

constexpr int trimStripRightInset = 20;

// The height of the window's controls bar at a window width.
int controlsHeight(const MainViewController::Outlets& outlets, int width) {
    if (!outlets.controlsView) return 0;
    const int height = outlets.controlsView->heightForWidth(width);
    return height >= 0 ? height : outlets.controlsView->height();
}

QString tooShortMessage() {
    return MainViewController::tr(
        "This video is too short to send.\rVideos sent to Twitter must be\rat least 1 second long.");
}

QString autoTrimMessage() {
    return MainViewController::tr(
        "Due to Twitter restrictions,\ronly the first 140 seconds will be sent.\rUse the trim tools to "
        "refine "
        "your selection.");
}

QString selectionTooLongMessage() {
    return MainViewController::tr(
        "Due to Twitter restrictions,\ronly the first 140 seconds of your\rselection will be sent.");
}

}  // namespace

void MainViewController::loadVideo(const std::shared_ptr<Player>& player) {
    PlayerView* playerView = outlets.avPlayerView;
    if (!playerView) return;
    playerView->setControlsStyle(ControlsStyle::minimal);

    // Each observer starts with an initial call: both trim points are still
    // invalid then, which rates as unavailable.
    const std::weak_ptr<MainViewController> weak = weak_from_this();
    auto onTrimChange = [weak](const media::MediaTime&) {
        if (const auto self = weak.lock()) self->trimPointsChanged();
    };
    playerObservers_.push_back(avPlayerItem_->reversePlaybackEndTime().observe(onTrimChange, true));
    playerObservers_.push_back(avPlayerItem_->forwardPlaybackEndTime().observe(onTrimChange, true));

    hasVideo.set(true);
    canMute.set(true);
    setSendEnabledState();

    playerView->setPlayer(player);
    playerObservers_.push_back(player->status().observe(
        [weak](PlayerStatus) {
            if (const auto self = weak.lock()) self->playerStatusChanged();
        },
        true));
    playerObservers_.push_back(player->playing().observe([weak](bool) {
        if (const auto self = weak.lock()) self->paceExport();
    }));
    playerObservers_.push_back(playerView->hasPicture().observe([weak](bool) {
        if (const auto self = weak.lock()) self->sizeToPictureWhenShown();
    }));
    player->setMuted(!*includeAudio);
    player->pause();
    pollForTrimState();
}

void MainViewController::removePlayerObservers() {
    if (outlets.avPlayerView && outlets.avPlayerView->player()) outlets.avPlayerView->player()->pause();
    playerObservers_.clear();
    if (trimPoll_) trimPoll_->cancel();
    trimPoll_.reset();
}

void MainViewController::playerStatusChanged() {
    PlayerView* playerView = outlets.avPlayerView;
    const std::shared_ptr<Player> player = playerView ? playerView->player() : nullptr;
    if (!player || !avPlayerItem_ || refuseWhatThePlayerCannotShow()) return;
    if (player->status().get() != PlayerStatus::readyToPlay) return;
    const auto tracks = avPlayerItem_->asset()->tracksWithMediaType(media::MediaType::video);
    videoDimensions_ = QSizeF(tracks.front().naturalSize.width, tracks.front().naturalSize.height);
    // The picture takes its shape in the window as it is; the window grows
    // to it once it shows.
    const media::Size shown = avPlayerItem_->presentationSize();
    if (outlets.videoView) outlets.videoView->setPictureSize(QSizeF(shown.width, shown.height));
    sizeToPictureWhenShown();
}

bool MainViewController::refuseWhatThePlayerCannotShow() {
    PlayerView* playerView = outlets.avPlayerView;
    const std::shared_ptr<Player> player = playerView ? playerView->player() : nullptr;
    if (!player || !avPlayerItem_) return false;
    const PlayerStatus status = player->status().get();
    // A movie that cannot be played, or one with sound only (there is
    // nothing to show, and the service takes no sound file), goes. Later, on
    // the main queue: the player that reports it goes with the window's
    // player view, and must not go while it reports. Meanwhile the trim poll
    // rates nothing.
    const bool soundOnly = status == PlayerStatus::readyToPlay && !avPlayerItem_->hasVideo();
    if (status != PlayerStatus::failed && !soundOnly) return false;
    // The decodability check's verdict comes first: this is asked again
    // once it has passed the movie.
    if (!movieChecked_) return true;
    if (trimPoll_) trimPoll_->cancel();
    trimPoll_.reset();
    DispatchQueue::main()->async(
        [weak = weak_from_this(), refused = std::weak_ptr(avPlayerItem_), soundOnly] {
            const auto self = weak.lock();
            if (!self || !self->avPlayerItem_ || self->avPlayerItem_ != refused.lock()) return;
            const std::filesystem::path movie = self->avPlayerItem_->url();
            if (soundOnly) {
                self->movieHasNoPicture(movie);
            } else {
                self->movieCannotBeOpened(movie);
            }
        });
    return true;
}

void MainViewController::sizeToPictureWhenShown() {
    PlayerView* playerView = outlets.avPlayerView;
    const std::shared_ptr<Player> player = playerView ? playerView->player() : nullptr;
    if (!player || !avPlayerItem_ || !avPlayerItem_->hasVideo() ||
        player->status().get() != PlayerStatus::readyToPlay || !playerView->hasPicture().get())
        return;
    const media::Size shown = avPlayerItem_->presentationSize();
    setSize(QSizeF(shown.width, shown.height));
}

void MainViewController::trimPointsChanged() {
    switch (trimLength(false).rating) {
    case TrimLength::Rating::tooLong:
        showTrimRating(TrimState::tooLong, true, selectionTooLongMessage());
        break;
    case TrimLength::Rating::unavailable: showTrimRating(TrimState::ok, false, std::nullopt); return;
    case TrimLength::Rating::ok:
    case TrimLength::Rating::tooShort:
        // A short selection is lengthened to one second by the export.
        showTrimRating(TrimState::ok, false, std::nullopt);
        break;
    }
    // A selection that moves may move on: its export waits until it rests.
    // The selection the rating sets is exported at once, by the rating.
    if (!ratingPending()) userStepped();
    prepareVideoForTwitter();
}

void MainViewController::showTrimRating(TrimState state, bool alert, std::optional<QString> text) {
    trimState = state;
    showTrimAlertImage.set(alert);
    trimMessageText.set(std::move(text));
    trimMessageColour.set(Colours::warning());
}

void MainViewController::setSize(QSizeF size) {
    // A picture without a size (no frame yet, a damaged header) keeps the
    // window as it is.
    if (size.width() <= 0 || size.height() <= 0) return;
    VideoView* videoView = outlets.videoView;
    QWidget* window = view() ? view()->window() : nullptr;
    // The picture shows as soon as the player draws it, while the window grows.
    if (videoView) videoView->setPictureSize(size);
    if (!window || !window->isWindow() || !videoView || !window->screen()) return;
    const QRect from = window->geometry();
    // Besides the video area: the controls bar, whose height follows the width.
    const int besidesControls =
        window->height() - videoView->height() - controlsHeight(outlets, window->width());
    const auto* mainWindow = qobject_cast<const MainWindow*>(window);
    const WindowRoom room{
        from,
        frameMargins(*window),
        window->minimumSize(),
        [this, besidesControls](int width) { return besidesControls + controlsHeight(outlets, width); },
        window->screen()->availableGeometry(),
        mainWindow != nullptr && mainWindow->keepsCorner()};
    const QRect target = windowGeometryForPicture(size, room);
    if (!resize_) resize_ = std::make_unique<ClockAnimation>();
    resize_->start(resizeDuration, [window = QPointer<QWidget>(window), from, target](double progress) {
        if (!window) return;
        auto at = [progress](int a, int b) {
            return static_cast<int>(std::lround(interpolate(a, b, progress)));
        };
        window->setGeometry(at(from.x(), target.x()), at(from.y(), target.y()),
                            at(from.width(), target.width()), at(from.height(), target.height()));
    });
}

void MainViewController::pollForTrimState() {
    trimPollRetries_ = 0;
    if (trimPoll_) trimPoll_->cancel();
    trimPoll_ = TimerSource::make(DispatchQueue::main(), trimPollInterval, [weak = weak_from_this()] {
        // Main queue.
        if (const auto self = weak.lock()) self->evaluateTrimState();
    });
    trimPoll_->resume();
}

void MainViewController::evaluateTrimState() {
    PlayerView* playerView = outlets.avPlayerView;
    if (!playerView || !trimPoll_) return;
    // Nothing is rated (nor exported) before the check has passed the movie;
    // the wait for the check counts no retry.
    if (!movieChecked_) return;
    playerView->setControlsStyle(ControlsStyle::inlineBar);
    if (!playerView->canBeginTrimming()) {
        if (++trimPollRetries_ > trimPollMaximumRetries) {
            trimPoll_->cancel();
            trimPoll_.reset();
            // The movie is never rated, so nothing is exported for a send
            // that waits.
            if (waitingToSend) movieNeverRated();
        }
    } else {
        // The poll stops. A long movie's selection is set while the rating
        // still counts as pending, so that the rating exports it once.
        trimPoll_->cancel();
        const TrimLength::Rating rating = trimLength(true).rating;
        if (rating == TrimLength::Rating::tooLong) {
            const std::int32_t timescale = avPlayerItem_->duration().timescale;
            avPlayerItem_->setReversePlaybackEndTime(media::MediaTime::makeWithSeconds(0, timescale));
            avPlayerItem_->setForwardPlaybackEndTime(
                media::MediaTime::makeWithSeconds(longestSelectionSeconds, timescale));
        }
        trimPoll_.reset();
        switch (rating) {
        case TrimLength::Rating::tooShort:
            trimState = TrimState::tooShort;
            // A send that waited for the movie's export ends: the notice says why.
            if (waitingToSend) returnToIdle();
            showTrimAlertImage.set(true);
            trimMessageText.set(tooShortMessage());
            canMute.set(false);
            setSendEnabledState();
            trimMessageColour.set(Colours::warning());
            break;
        case TrimLength::Rating::tooLong:
            showTrimRating(TrimState::autoTrimmed, true, autoTrimMessage());
            prepareVideoForTwitter();
            startTrimming();
            break;
        case TrimLength::Rating::ok:
        case TrimLength::Rating::unavailable:
            showTrimRating(TrimState::ok, false, std::nullopt);
            prepareVideoForTwitter();
            startTrimming();
            break;
        }
    }
    if (outlets.avPlayerView) outlets.avPlayerView->setControlsStyle(ControlsStyle::minimal);
}

TrimLength MainViewController::trimLength(bool wholeMovie) const {
    if (!avPlayerItem_) return {};
    const media::MediaTime duration = avPlayerItem_->duration();
    const media::MediaTime length = wholeMovie ? duration
                                               : avPlayerItem_->forwardPlaybackEndTime().get() -
                                                     avPlayerItem_->reversePlaybackEndTime().get();
    return rateTrimLength(length, duration.timescale);
}

void MainViewController::startTrimming() {
    PlayerView* playerView = outlets.avPlayerView;
    // The selection is fixed once a send has started, and a movie too short
    // to send has none.
    if (!playerView || !*notYetSent || trimState == TrimState::tooShort) return;
    playerView->setControlsStyle(ControlsStyle::inlineBar);
    if (!playerView->canBeginTrimming()) return;
    trimming = true;
    playerView->beginTrimming([weak = weak_from_this(), view = QPointer<PlayerView>(playerView)](TrimResult) {
        // Main queue. A player view replaced meanwhile has nothing to resume.
        const auto self = weak.lock();
        if (!self || !view || self->outlets.avPlayerView != view) return;
        if (*self->notYetSent && !self->waitingToSend) {
            self->startTrimming();
            return;
        }
        self->trimming = false;
        self->trimButton_ = nullptr;
        if (self->outlets.avPlayerView) self->outlets.avPlayerView->setControlsStyle(ControlsStyle::minimal);
    });
    // The selection applies as the handles move: the strip's own Trim and
    // Cancel buttons go, and its Trim action stays for stopTrimming.
    playerView->setTrimButtonsHidden(true);
    playerView->setTrimStripRightInset(trimStripRightInset);
    trimButton_ = playerView->trimAction();
    playerView->onUserMovesTrimMarks = [weak = weak_from_this()] {
        // Main thread.
        if (const auto self = weak.lock()) self->userStepped();
    };
}

void MainViewController::stopTrimming() {
    if (trimButton_) trimButton_->trigger();
}

}  // namespace qf
