/*
 * PlayerView stacks a video surface, overlay controls and a trim strip over a black background. It
 * draws with OpenGL or in software, decided once at construction. OpenGL support is learned once
 * per process by running a helper program on a global queue with a timeout. The answer is kept in
 * a shared future, so findOpenGLSupport can start the probe early and later queries wait for it.
 * setPlayer passes the player to the surface, controls and strip, then lets the player start its
 * video. Trimming runs from beginTrimming to endTrimming, which restores the trim points on cancel
 * and reports the result later on the main queue.
 */
#include "platform/qt/player/player_view.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>

#include <algorithm>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/child_process.h"
#include "platform/core/dispatch.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/player_controls.h"
#include "platform/qt/player/trim_strip.h"
#include "platform/qt/player/video_surface.h"

namespace qf {

namespace {

// available is true when the helper produced output; renderer is the first line of that output.
struct OpenGLSupport {
    bool available = false;
    std::string renderer;  // GL_RENDERER
};

// A helper that hangs (a broken driver, say) leaves OpenGL out.
constexpr std::chrono::seconds kOpenGLInfoTimeout{5};

// The helper beside the application, else where the build made it.
std::string openGLInfoProgram() {
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/" QF_OPENGL_INFO_NAME);
    return QFileInfo(beside).isExecutable() ? beside.toStdString() : std::string(QF_OPENGL_INFO_BUILT);
}

// Asked once of the helper, on the platform this process runs on.
const std::shared_future<OpenGLSupport>& openGLSupportAnswer() {
    // A function-local static runs this lambda only on the first call, even when several threads
    // call at once.
    static const std::shared_future<OpenGLSupport> answer = [] {
        // The promise is shared so that the queued closure can set it after this function has
        // returned the future.
        auto promise = std::make_shared<std::promise<OpenGLSupport>>();
        std::shared_future<OpenGLSupport> future = promise->get_future().share();
        // The offscreen platform draws into memory (it may still reach an X
        // server's OpenGL through DISPLAY, but nothing would show it).
        const QString platform = QGuiApplication::platformName();
        // These platforms are answered with no OpenGL at once, without launching the helper.
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
            promise->set_value({});
            return future;
        }
        // The helper is given this process's platform name, so it probes the same display path the
        // view will use.
        const ProgramLaunch launch{openGLInfoProgram(), {"-platform", platform.toStdString()}, true};
        DispatchQueue::global(QoS::userInitiated)->async([promise, launch] {
            // Global queue.
            OpenGLSupport found;
            // Any output counts as OpenGL being present. Taking the text up to the first newline
            // keeps the whole output when there is no newline.
            if (std::optional<std::string> output = programOutput(launch, kOpenGLInfoTimeout)) {
                found.available = true;
                found.renderer = output->substr(0, output->find('\n'));
            }
            promise->set_value(std::move(found));
        });
        return future;
    }();
    return answer;
}

// get() blocks the caller until the helper answers or the probe gives up.
const OpenGLSupport& openGLSupport() { return openGLSupportAnswer().get(); }

}  // namespace

// The match is a case-sensitive substring test, so any renderer name containing one of these names
// counts as software.
bool openGLRendererIsSoftware(std::string_view renderer) {
    // Mesa's rasterizers on the processors, and the name its older one gives.
    for (const std::string_view software : {"llvmpipe", "softpipe", "Software Rasterizer", "SWR"}) {
        if (renderer.find(software) != std::string_view::npos) return true;
    }
    return false;
}

// The returned answer is ignored; calling this early only starts the probe, so later queries wait
// less.
void PlayerView::findOpenGLSupport() { openGLSupportAnswer(); }

bool PlayerView::openGLAvailable() { return openGLSupport().available; }

bool PlayerView::openGLInHardware() {
    return openGLSupport().available && !openGLRendererIsSoftware(openGLSupport().renderer);
}

PlayerView::PlayerView(QWidget* parent, Rendering rendering) : QWidget(parent) {
    setObjectName(QStringLiteral("playerView"));
    setAccessibleName(tr("Movie"));
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);

    // A request for OpenGL accepts any OpenGL; automatic accepts only a hardware renderer; every
    // other choice draws in software.
    const bool openGL = rendering == Rendering::openGL      ? openGLAvailable()
                        : rendering == Rendering::automatic ? openGLInHardware()
                                                            : false;
    if (openGL) surface_ = makeOpenGLVideoSurface(this);
    // An OpenGL surface that could not be made falls back to software. rendering_ records what is
    // actually drawing, not what was asked for.
    if (surface_) {
        rendering_ = Rendering::openGL;
    } else {
        surface_ = makeSoftwareVideoSurface(this);
        rendering_ = Rendering::software;
    }
    controls_ = std::make_unique<PlayerControls>(this);
    surface_->setPictureHandler([this] {
        controls_->setPictured(true);
        hasPicture_.set(true);
    });

    // The view owns its actions.
    trimAction_ = new QAction(tr("Trim"), this);
    cancelAction_ = new QAction(tr("Cancel"), this);
    trimAction_->setEnabled(false);
    cancelAction_->setEnabled(false);
    connect(trimAction_, &QAction::triggered, this, [this] { endTrimming(TrimResult::trim); });
    connect(cancelAction_, &QAction::triggered, this, [this] { endTrimming(TrimResult::cancel); });
    // The strip reuses the view's actions, so enabling them here also governs the strip's buttons.
    strip_ = new TrimStrip(trimAction_, cancelAction_, this);
    strip_->onPlayPause = [this] { playOrPause(); };
    strip_->onUserMove = [this] {
        if (onUserMovesTrimMarks) onUserMovesTrimMarks();
    };
    strip_->hide();
    // Watching the surface's paints is how the first picture of a new player is noticed (see
    // checkFirstPicture).
    surface_->widget()->installEventFilter(this);
    layoutChildren();
}

PlayerView::~PlayerView() {
    // The picture's renderer goes before the player it draws.
    surface_->setPlayer(nullptr);
}

void PlayerView::setPlayer(std::shared_ptr<Player> player) {
    // An open trim is cancelled first, so its points are restored on the old player's item before
    // the player is replaced.
    if (trimming_.get()) endTrimming(TrimResult::cancel);
    playerStatus_.reset();
    player_ = std::move(player);
    // This count is the baseline: only frames presented after it count as this player's first
    // picture.
    framesBeforePlayer_ = presentedFrameCount();
    pictureShown_ = false;
    surface_->setPlayer(player_);
    // The renderer is attached (or could not be): a player that waited for
    // it starts its movie's tracks.
    if (player_) player_->startVideo();
    controls_->setPlayer(player_);
    controls_->setPictured(surface_->hasPicture());
    hasPicture_.set(surface_->hasPicture());
    strip_->setPlayer(player_);
    if (player_) {
        // If the player fails during trimming, the trim is cancelled, which also restores the trim
        // points saved when it began.
        playerStatus_ = player_->status().observe([this](PlayerStatus status) {
            if (status == PlayerStatus::failed && trimming_.get()) endTrimming(TrimResult::cancel);
        });
    }
}

void PlayerView::setControlsStyle(ControlsStyle style) {
    controlsStyle_ = style;
    controls_->setStyle(style);
}

void PlayerView::playOrPause() { controls_->toggle(); }

void PlayerView::playWithSpaceIn(QWidget* window) {
    if (spaceWindow_) spaceWindow_->removeEventFilter(this);
    spaceWindow_ = window;
    if (window) window->installEventFilter(this);
}

bool PlayerView::eventFilter(QObject* watched, QEvent* event) {
    // The check is queued so that it runs after this paint has returned and the surface's count
    // includes the frame just painted.
    if (watched == surface_->widget() && event->type() == QEvent::Paint && !pictureShown_) {
        // The surface counts the frame while it paints.
        QMetaObject::invokeMethod(
            this, [this] { checkFirstPicture(); }, Qt::QueuedConnection);
    } else if (watched == spaceWindow_ && event->type() == QEvent::KeyPress) {
        // A key the focused control left unused reaches its window.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only an unmodified space, with a player and a visible view, is taken. Auto-repeats are
        // consumed without toggling, so holding the key toggles once.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier && player_ && isVisible()) {
            if (!key->isAutoRepeat()) playOrPause();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PlayerView::checkFirstPicture() {
    // The picture counts only when the surface has presented more frames than it had when the
    // player was set.
    if (pictureShown_ || !player_ || presentedFrameCount() <= framesBeforePlayer_) return;
    pictureShown_ = true;
    strip_->setPictureShown(true);
}

bool PlayerView::canBeginTrimming() const {
    // Trimming needs a ready player, no trim already under way, and a numeric length greater than
    // zero.
    if (!player_ || trimming_.get() || player_->status().get() != PlayerStatus::readyToPlay) return false;
    const media::MediaTime duration = player_->currentItem()->duration();
    return duration.isNumeric() && duration > media::MediaTime::zero();
}

bool PlayerView::beginTrimming(std::function<void(TrimResult)> completion) {
    if (!canBeginTrimming()) return false;
    const PlayerItem& item = *player_->currentItem();
    // These are the values a cancel puts back, including invalid ones when no trim was set.
    reverseAtBegin_ = item.reversePlaybackEndTime().get();
    forwardAtBegin_ = item.forwardPlaybackEndTime().get();
    trimCompletion_ = std::move(completion);
    trimAction_->setEnabled(true);
    cancelAction_->setEnabled(true);
    controls_->setShown(false);
    strip_->show();
    strip_->raise();
    trimming_.set(true);
    return true;
}

void PlayerView::endTrimming(TrimResult result) {
    if (!trimming_.get()) return;
    // A cancel restores the saved points, while Trim keeps whatever the strip set.
    if (result == TrimResult::cancel && player_) {
        PlayerItem& item = *player_->currentItem();
        item.setReversePlaybackEndTime(reverseAtBegin_);
        item.setForwardPlaybackEndTime(forwardAtBegin_);
    }
    trimAction_->setEnabled(false);
    cancelAction_->setEnabled(false);
    strip_->hide();
    controls_->setShown(true);
    trimming_.set(false);
    // The completion is taken out and cleared before it is dispatched, so it runs once, after
    // endTrimming has returned.
    if (auto completion = std::move(trimCompletion_)) {
        trimCompletion_ = nullptr;
        DispatchQueue::main()->async([completion = std::move(completion), result] { completion(result); });
    }
}

void PlayerView::setTrimButtonsHidden(bool hidden) { strip_->setButtonsHidden(hidden); }

void PlayerView::setTrimStripRightInset(int inset) {
    // A negative inset counts as zero.
    trimRightInset_ = std::max(0, inset);
    layoutChildren();
}

std::uint64_t PlayerView::presentedFrameCount() const { return surface_->presentedFrameCount(); }

void PlayerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutChildren();
}

void PlayerView::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    controls_->setHovered(true);
}

void PlayerView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    controls_->setHovered(false);
}

void PlayerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        playOrPause();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlayerView::layoutChildren() {
    surface_->widget()->setGeometry(rect());
    controls_->layout(rect());
    // The strip spans the bottom edge, short of the right inset; its width never goes below zero.
    strip_->setGeometry(0, height() - TrimStrip::kHeight, std::max(0, width() - trimRightInset_),
                        TrimStrip::kHeight);
    // The strip is raised on every layout, so it stays above the surface and the controls.
    strip_->raise();
}

}  // namespace qf
