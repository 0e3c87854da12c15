// Opening a movie in the window: the reset of the window's state, the refusal
// of anything but a regular file, a new player view, the recent documents and
// the title, the check that the movie can be decoded at all; the refusal of a
// movie that cannot be sent (the window returns to its drop zone and says
// why); and the temporary source file, which goes once the last window
// showing it is done with it.

#include <QFile>

#include "platform/core/regular_file.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_item.h"
#include "platform/qt/player/player_view.h"
#include "platform/qt/recent_documents.h"
#include "window/clock_animation.h"
#include "window/main_view_controller.h"
#include "window/temporary_movie.h"
#include "window/video_view.h"

namespace qf {
namespace {

QString displayName(const std::filesystem::path& path) { return QFile::decodeName(path.filename().c_str()); }

}  // namespace

void MainViewController::openVideo(const std::filesystem::path& path, bool fromTempFile) {
    if (!*notYetSent) return;
    // A temporary movie goes with the last window that shows it: this one
    // takes its share before letting its former movie go, which may be the
    // same file.
    std::shared_ptr<TemporaryMovie> temporary =
        fromTempFile ? TemporaryMovie::adopt(path) : TemporaryMovie::find(path);
    cancelCurrentExport();
    removeTempVideo();

    available_ = false;
    trimming = false;
    hasVideo.set(false);
    canMute.set(false);
    setSendEnabledState();
    showDropZone.set(false);
    sent.set(false);

    // The previous movie's observers go in every window, a sharing one too:
    // they would rate the new movie with the old one's points.
    removePlayerObservers();

    // Whatever opening is still under way is overtaken by this one.
    avPlayerItem_.reset();
    sourceUrl_ = path;
    const std::uint64_t opening = ++openingTag_;

    // Only a regular file (or a link to one) is read as a movie: opening a
    // pipe waits for a writer that may never come, and a device such as
    // /dev/zero never ends. Every road from outside ends here; stat looks
    // without opening anything.
    if (fileKind(path) != FileKind::regular) {
        tempMovie_ = std::move(temporary);  // handed over: still ours to delete
        movieCannotBeOpened(path);
        return;
    }

    // A movie whose picture no decoder can read would need converting, and
    // converting needs the same decoders: it cannot be opened. Finding out
    // reads the file's header, which for a long movie is large: it happens
    // off the main thread, beside the player's own reading of it. Until the
    // answer comes, the player's verdicts and the rating (and so the first
    // export) wait for it.
    movieChecked_ = false;
    const auto& check = movieNeedsConverting;
    DispatchQueue::global(QoS::userInitiated)->async([weak = weak_from_this(), check, path, opening] {
        // Global queue.
        const bool undecodable = check(path);
        DispatchQueue::main()->async([weak, path, opening, undecodable] {
            // Main queue. A later opening has replaced this one.
            const auto self = weak.lock();
            if (!self || self->openingTag_ != opening) return;
            if (undecodable) {
                self->movieCannotBeOpened(path);
                return;
            }
            self->movieChecked_ = true;
            self->refuseWhatThePlayerCannotShow();
        });
    });

    // The engine opens the movie while the window makes its player view
    // (which may wait for the desktop's answer about OpenGL); the movie's
    // tracks start once the view has attached its renderer.
    avPlayerItem_ = PlayerItem::make(path);
    std::shared_ptr<Player> player = Player::make(avPlayerItem_, Player::VideoStart::withRenderer);

    if (!isSharer_ || !outlets.avPlayerView) {
        delete outlets.avPlayerView.data();
        // Shown at once: it shows nothing but the video view's background
        // until its first picture, and an OpenGL view draws only once shown.
        auto* playerView = new PlayerView(outlets.videoView);  // owned by the video view
        if (outlets.videoView) outlets.videoView->setPicture(playerView);
        playerView->setAccessibleName(tr("Player"));
        // Space plays and pauses wherever the focused control leaves it
        // unused: everywhere but in the tweet field and on a button.
        if (view()) playerView->playWithSpaceIn(view()->window());
        outlets.avPlayerView = playerView;
    }

    tempMovie_ = std::move(temporary);
    if (!isSharer_ && !fromTempFile) {
        RecentDocuments::add(path);
        if (view()) view()->window()->setWindowTitle(displayName(path));
    }

    // An OpenGL view makes its context as it is shown; the player view
    // takes its player once shown.
    if (outlets.avPlayerView) outlets.avPlayerView->show();
    loadVideo(player);
}

std::optional<std::filesystem::path> MainViewController::tempUrl() const {
    return tempMovie_ ? std::optional(tempMovie_->path()) : std::nullopt;
}

void MainViewController::removeTempVideo() { tempMovie_.reset(); }

void MainViewController::refuseMovie(Sheet sheet) {
    removePlayerObservers();
    delete outlets.avPlayerView.data();
    avPlayerItem_.reset();
    sourceUrl_.reset();
    removeTempVideo();
    if (resize_) resize_->stop();
    // A send that waited for the movie's export ends: there is nothing to send.
    if (waitingToSend) returnToIdle();

    available_ = true;
    trimming = false;
    trimButton_ = nullptr;
    hasVideo.set(false);
    showTrimRating(TrimState::ok, false, std::nullopt);
    showDropZone.set(!isSharer_);
    if (view()) view()->window()->setWindowTitle(QStringLiteral("Quillframe"));

    sheet.style = Sheet::Style::warning;
    sheets_->present(view() ? view()->window() : nullptr, sheet, nullptr);
}

void MainViewController::movieCannotBeOpened(const std::filesystem::path& movie) {
    Sheet sheet;
    sheet.messageText = tr("This movie cannot be opened.");
    sheet.informativeText =
        tr("“%1” is damaged or in a format Quillframe cannot read.").arg(displayName(movie));
    refuseMovie(std::move(sheet));
}

void MainViewController::movieHasNoPicture(const std::filesystem::path& movie) {
    Sheet sheet;
    sheet.messageText = tr("This movie has no picture.");
    sheet.informativeText = tr("“%1” holds only sound. Twitter takes videos: open a movie with a picture.")
                                .arg(displayName(movie));
    refuseMovie(std::move(sheet));
}

}  // namespace qf
