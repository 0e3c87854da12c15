#pragma once

// MainViewController: the content controller of one main window. It holds
// the state of one movie on its way to the service (loaded, rated, prepared,
// sending, sent), keeps that state consistent through observers and the send
// rule, runs the movie's road from opening to the rated selection, exports
// the selection, sends it with the chosen account, keeps the accounts menu
// and the character count, sets the window up, and asks before the window
// closes.
//
// The bindable properties are observable values; the window's controls
// follow them through the bindings made in one place (main_view_bindings.h),
// so the controller's logic runs, and is tested, with or without its
// window's widgets. Every asynchronous result holds the controller weakly
// and is dropped once the window has gone.
//
// Threads: GUI (main) thread only. The export, the logon check, the upload
// and the history file work off it and report back on the main queue.

#include <QAction>
#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "accounts/twitter.h"
#include "accounts/twitter_upload_result.h"
#include "platform/core/dispatch.h"
#include "platform/core/notification_center.h"
#include "platform/core/observable.h"
#include "platform/qt/sheet_presenter.h"
#include "video/media/media_error.h"
#include "window/embeddable_view_controller.h"
#include "window/send_status.h"
#include "window/trim_rating.h"

class QIcon;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace qf {

namespace media {
class Asset;
}  // namespace media

class AssetExportSession;
class ClockAnimation;
class ControlsView;
class HourglassButton;
class ImageButton;
class MainView;
class OverlayView;
class Player;
class PlayerItem;
class PlayerView;
class TemporaryMovie;
class TwitterUploader;
class ValueLabel;
class VideoView;

class MainViewController final : public EmbeddableViewController,
                                 public std::enable_shared_from_this<MainViewController> {
    Q_OBJECT

public:
    // The views the controller drives, owned by the window's view hierarchy.
    struct Outlets {
        QPointer<MainView> mainView;
        QPointer<VideoView> videoView;
        QPointer<ControlsView> controlsView;
        QPointer<PlayerView> avPlayerView;
        QPointer<QPushButton> cancelButton;
        QPointer<ImageButton> audioButton;
        QPointer<ValueLabel> trimMessage;
        QPointer<QLabel> trimAlertImage;
        QPointer<ImageButton> avatarButton;
        QPointer<QPlainTextEdit> messageField;
        QPointer<ValueLabel> characterCountField;
        QPointer<HourglassButton> sendButton;
        QPointer<OverlayView> overlayView;
        QPointer<QLabel> progressLabel;
        QPointer<QProgressBar> progressIndicator;
        QPointer<QPushButton> linkButton;
        QPointer<QLabel> dropzoneLabel;
        QPointer<QLabel> dropzoneImage;
    };

    static constexpr Duration trimPollInterval = std::chrono::milliseconds(200);
    static constexpr int trimPollMaximumRetries = 50;
    static constexpr Duration resizeDuration = std::chrono::milliseconds(300);
    // While the user steps through the movie (the keys and drags of the
    // strip's handles and play head, the selection moving), the export waits
    // until the steps have rested this long.
    static constexpr Duration stepsRestInterval = std::chrono::seconds(1);

    explicit MainViewController(std::shared_ptr<SheetPresenter> sheets);
    ~MainViewController() override;

    // ---- state (main_view_controller_state.cpp) ---------------------------

    // A window that serves a sharing request: no drop zone, any file opens,
    // closing completes the request instead of closing the window.
    bool isSharer() const { return isSharer_; }
    void setIsSharer(bool sharer) { isSharer_ = sharer; }
    // No movie yet: the window may take one.
    bool available() const { return available_; }

    Observable<bool> includeAudio{true};
    TrimState trimState = TrimState::ok;
    Observable<bool> canSend{false};
    Observable<bool> hasVideo{false};
    Observable<bool> notYetSent{true};
    Observable<QString> message;
    Observable<bool> messageTooLong{false};
    bool trimming = false;
    Observable<bool> videoPrepared{false};
    bool waitingToSend = false;
    std::optional<QUrl> twitterUrl;
    Twitter& twitter() { return *twitter_; }
    TwitterAccountPtr currentTwitterAccount;

    Observable<bool> canMute{false};
    Observable<bool> sent{false};
    Observable<QString> remainingCountString;
    Observable<QColor> countColour{QColor(Qt::white)};
    // Artwork names of the audio button, plain and pressed.
    Observable<QString> audioButtonImage{QStringLiteral("bt-audio-on")};
    Observable<QString> audioButtonImageClicked{QStringLiteral("bt-audio-on-click")};
    Observable<bool> showTrimAlertImage{false};
    // The trim and progress notice; lines are separated by carriage returns.
    Observable<std::optional<QString>> trimMessageText;
    Observable<QColor> trimMessageColour{QColor(Qt::white)};
    Observable<bool> showDropZone{true};
    Observable<bool> canTweet{true};

    Outlets outlets;
    // Keeps the bindings of the window's controls for the controller's life.
    void setBindings(std::vector<Subscription> bindings) { bindings_ = std::move(bindings); }

    // The send rule: sending needs an account, a movie that is not too short,
    // a message within the limit, and no finished send. canSend is set (and
    // its observers run) every time, changed or not.
    void setSendEnabledState();

    // ---- the movie's road (main_view_controller_open.cpp, _video.cpp) -----

    // Opens the movie at path in this window (nothing once a send has
    // started). fromTempFile: the movie is a temporary file, deleted once
    // the last window that shows it is done with it (a window that opens the
    // same file later as an ordinary movie shows it too).
    // A movie that cannot be decoded, or has sound only, is refused with a
    // sheet and the window is available again; so is, at once and unread, a
    // path that names no regular file (a pipe, a device, a folder, nothing).
    void openVideo(const std::filesystem::path& path, bool fromTempFile);
    const std::optional<std::filesystem::path>& sourceUrl() const { return sourceUrl_; }
    // The temporary movie this window shows, if it shows one.
    std::optional<std::filesystem::path> tempUrl() const;
    const std::shared_ptr<PlayerItem>& avPlayerItem() const { return avPlayerItem_; }
    // The natural size of the movie's picture, as displayed.
    QSizeF videoDimensions() const { return videoDimensions_; }
    int trimPollRetries() const { return trimPollRetries_; }
    // The check has found the current movie's picture decodable; until then
    // the movie is neither refused for what the player finds nor rated.
    bool movieChecked() const { return movieChecked_; }
    // Whether a movie's picture needs a decoder this system lacks
    // (Modernizer::urlNeedsModernizing unless a test puts its own in); run
    // off the main thread.
    std::function<bool(const std::filesystem::path&)> movieNeedsConverting;

    // Rates the whole movie or the current selection.
    TrimLength trimLength(bool wholeMovie) const;
    void startTrimming();
    // Ends trimming mode as the strip's own Trim action does.
    void stopTrimming();
    // The window is done with its temporary movie: the file goes unless
    // another window still shows it.
    void removeTempVideo();

    // ---- set-up, closing and actions (main_view_controller_setup.cpp) -----

    void viewDidLoad() override;
    // The window is going away: its temporary files go with it.
    void viewWillDisappear();
    // Closes the window, asking first while a movie is loaded and not sent.
    void askToClose();
    // Opens path unless it is not a movie (any file in a sharing window).
    bool openFile(const std::filesystem::path& path, bool fromTempFile);
    void cancelPressed();
    void audioPressed();
    void openLink();

    // ---- the export (main_view_controller_export.cpp) ---------------------

    // The window's current export, kept after it ends so that the send finds
    // its file. Each preparation has a tag of its own: a progress report or a
    // completion that arrives with another tag is stale and is dropped. A
    // preparation may wait before it starts (see paceExport).
    struct Export {
        std::shared_ptr<AssetExportSession> session;
        std::optional<std::filesystem::path> outputURL;
        std::uint64_t tag = 0;
        bool failed = false;
        bool started = false;
    };
    const Export& exportSession() const { return exportSession_; }
    // Makes the window's export sessions (AssetExportSession::make unless a
    // test puts its own in).
    std::function<std::shared_ptr<AssetExportSession>(std::shared_ptr<media::Asset>)> makeExportSession;

    // Cancels the current export and exports the selection afresh: nothing
    // before the movie's first rating (which exports it), nor while a send
    // runs or waits for an export under way.
    void prepareVideoForTwitter();
    // Cancels the current export and deletes its file: the video is no
    // longer prepared, the export keeps no file name, and its tag moves on so
    // that a report or completion still on its way is dropped.
    void cancelCurrentExport();
    // One export of the window runs at a time, and it gives way to the user:
    // a preparation starts once the export before it has let go of its
    // decoders and encoder, and once the user's steps have rested; while the
    // movie plays or the user steps, a started export is held back, since
    // the player has the processors first. A send waiting for the export
    // lets it start and go on at once.
    void paceExport();
    // The user moved a handle or the play head (a key, a drag, a click on
    // the strip), or the selection moved: the export waits until the steps
    // have rested for stepsRestInterval (on the dispatch clock).
    void userStepped();
    void removePreparedVideo();
    // The export's progress, 0 to 1, shown only while a send waits for it.
    void showPreparingProgress(float progress);
    void exportCompleted();

    // ---- the send (main_view_controller_send.cpp) -------------------------

    // The send button: sends, or stops the send under way. A send waits for
    // the export, also for the first export of a movie still being rated.
    void tweetPressed();
    void tweet();
    // The logon check's answer.
    void startUpload(const TwitterLogonResult& result);
    // The upload's progress, 0 to 1.
    void showUploadProgress(float progress);
    void uploadFinished(const TwitterUploadResult& result);
    // Back to a window that can send again, with a fresh export.
    void prepareToResend();

    // ---- the accounts menu and the count (main_view_controller_accounts.cpp)

    // The avatar button's menu: one entry per stored account, then "Add
    // Twitter Account...". Rebuilt whenever the accounts change.
    QPointer<QMenu> accountsMenu;

    void setUpTwitter();
    void logOnToMostRecentAccount();
    void logOnToFirstAccount();
    // Makes account (or none) the one that sends, remembered as "lastAccount".
    void selectAccount(const TwitterAccountPtr& account);
    void createAccountsMenu();
    void avatarPressed();
    // Puts the check mark on the entry of the current account.
    void validateMenuItem(QAction& item) const;
    void updateCharacterCount();

private:
    void observeState();
    void closeWindow();
    void showTrimRating(TrimState state, bool alert, std::optional<QString> text);

    // The movie's road.
    // Shows the player of the current item in the window's player view and
    // watches it.
    void loadVideo(const std::shared_ptr<Player>& player);
    void removePlayerObservers();
    void playerStatusChanged();
    // Refuses a movie the player cannot play or that has sound only, once
    // the decodability check has passed it; whether the player's status is
    // such a verdict (held or given).
    bool refuseWhatThePlayerCannotShow();
    // Sizes the window to the picture once the movie is ready and its first
    // picture is on show, so that the growing never holds the picture up.
    void sizeToPictureWhenShown();
    void trimPointsChanged();
    void setSize(QSizeF size);
    void pollForTrimState();
    void evaluateTrimState();
    // The movie is loaded and the trim poll has yet to rate it: its first
    // export is still to come.
    bool ratingPending() const { return trimPoll_ != nullptr; }
    // Puts the window back to its drop zone, then explains why.
    void refuseMovie(Sheet sheet);
    void movieCannotBeOpened(const std::filesystem::path& movie);
    void movieHasNoPicture(const std::filesystem::path& movie);

    // The export.
    void startExport();
    // An export of the window has let go of its decoders and encoder.
    void exportReleased();
    void exportEnded(std::uint64_t tag, const std::optional<media::MediaError>& failure);
    void exportFailed(const media::MediaError& failure);
    void setSendPercent(float percent);

    // The send.
    QString tweetText() const;
    void noAccountToSendFrom();
    // The trim poll gave up while a send waited for the movie's export: the
    // send ends, and says why.
    void movieNeverRated();
    void logOnFailed(const TwitterAccountPtr& refused);
    void removeRefusedAccount(const TwitterAccountPtr& refused);
    void showLogOnError(const RequestError& error);
    void reportSendingError(const send::FailureText& failure);
    // Back to idle without a new export (after an export that failed).
    void returnToIdle();
    void addURLToHistory();

    // The accounts.
    void handleAccountsRemoved();
    void handleAccountAdded(const Notification& notification);
    void showAvatar(const QIcon& image);

    std::shared_ptr<SheetPresenter> sheets_;
    std::unique_ptr<Twitter> twitter_;
    std::vector<Subscription> subscriptions_;
    std::vector<Subscription> bindings_;
    bool isSharer_ = false;
    bool available_ = true;
    bool closeSheetShown_ = false;

    std::shared_ptr<PlayerItem> avPlayerItem_;
    std::vector<Subscription> playerObservers_;
    std::optional<std::filesystem::path> sourceUrl_;
    std::shared_ptr<TemporaryMovie> tempMovie_;
    QSizeF videoDimensions_;
    int trimPollRetries_ = 0;
    std::shared_ptr<TimerSource> trimPoll_;
    // The strip's Trim action while trimming mode lasts.
    QPointer<QAction> trimButton_;
    std::unique_ptr<ClockAnimation> resize_;
    // Each opening's number: the answer of an earlier opening's check is stale.
    std::uint64_t openingTag_ = 0;
    bool movieChecked_ = false;

    Export exportSession_;
    // The window's exports that have started and not let go of their media
    // yet: at most one.
    int exportsHoldingMedia_ = 0;
    // The user steps; each step's number, so that only the last one's rest
    // ends the stepping.
    bool stepping_ = false;
    std::uint64_t steps_ = 0;
    // Each send's number, changed whenever the window returns to idle: the
    // answers of a send that was stopped are stale.
    std::uint64_t sendTag_ = 0;
    // The highest upload progress shown in this send.
    float uploadProgressShown_ = 0;
    // This send's upload, once it has started.
    std::weak_ptr<TwitterUploader> uploader_;
};

}  // namespace qf
