/*
 * Builds the trimming strip and keeps it in step with one player. The strip stores no selection:
 * selection() reads the current item's trim points each time. Marks, length label and painting are
 * refreshed whenever the player notifies a trim point, its position or its status. Each move goes
 * through move, which asks TrimSelection for an allowed time, then place, which sets the trim
 * point and seeks. Key steps queue in steps_ and wait for the frame index, and while a seek is
 * pending, steps count from its target.
 */
#include "platform/qt/player/trim_strip.h"

#include <QAction>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolButton>

#include <algorithm>
#include <cmath>

#include "platform/qt/player/frame_steps.h"
#include "platform/qt/player/play_button.h"
#include "platform/qt/player/player.h"
#include "platform/qt/player/time_text.h"
#include "platform/qt/value_label.h"

namespace qf {
namespace {

constexpr int kPadding = 8;
constexpr int kHandleWidth = 12;
constexpr int kGap = 8;
// Seconds become exact times at this scale, which rounds them to the microsecond.
constexpr std::int32_t kTimescale = 1'000'000;
// Places for pictures along the track at most (a very wide window's).
constexpr int kMostPictures = 96;
const QColor kSelectionColour(0xFF, 0xD6, 0x00);

using media::MediaTime;

MediaTime timeFromSeconds(double seconds) { return MediaTime::makeWithSeconds(seconds, kTimescale); }

QToolButton* makeButton(QAction* action, const QString& name, QWidget* parent) {
    auto* button = new QToolButton(parent);  // the strip owns it
    button->setDefaultAction(action);
    button->setObjectName(name);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

}  // namespace

TrimStrip::TrimStrip(QAction* trim, QAction* cancel, QWidget* parent)
    : QWidget(parent),
      playButton_(new PlayButton(false, this)),
      reverse_(new TrimMarker(TrimMarker::Kind::reverseHandle, this)),
      forward_(new TrimMarker(TrimMarker::Kind::forwardHandle, this)),
      playHead_(new TrimMarker(TrimMarker::Kind::playHead, this)),
      length_(new ValueLabel(this)),
      trimButton_(makeButton(trim, QStringLiteral("trimButton"), this)),
      cancelButton_(makeButton(cancel, QStringLiteral("cancelButton"), this)),
      thumbnails_([this] { update(); }) {
    setObjectName(QStringLiteral("trimStrip"));
    setAccessibleName(tr("Trim"));
    // Return and Escape work while the focus is in the strip, buttons shown or not.
    trim->setShortcut(Qt::Key_Return);
    // WidgetWithChildrenShortcut limits Return and Escape to this strip and its children; the
    // actions are added to the strip below so that these shortcuts can fire.
    trim->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    cancel->setShortcut(Qt::Key_Escape);
    cancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(trim);
    addAction(cancel);

    length_->setAccessibleName(tr("Selected length"));
    length_->setAlignment(Qt::AlignCenter);
    QPalette palette = length_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    length_->setPalette(palette);
    length_->setObjectName(QStringLiteral("selectedLength"));

    // It plays the selection: the player keeps playback inside it.
    playButton_->setObjectName(QStringLiteral("stripPlayButton"));
    connect(playButton_, &QAbstractButton::clicked, this, [this] {
        if (onPlayPause) onPlayPause();
    });

    for (TrimMarker* marker : {reverse_, forward_, playHead_}) {
        // Each callback captures its mark, so one set of lambdas serves all three by the mark's
        // kind; userMoves runs first, before the position changes.
        marker->onDrag = [this, marker](double x) {
            userMoves();
            // The drag's x becomes seconds on the track (clamped to the movie), then a microsecond
            // time, which move bounds for the mark's kind.
            move(marker->kind(), timeFromSeconds(track().timeForX(x)));
        };
        marker->onStep = [this, marker](TrimMarker::Step step) {
            userMoves();
            this->step(marker->kind(), step);
        };
        marker->onSet = [this, marker](double seconds) {
            userMoves();
            move(marker->kind(), timeFromSeconds(seconds));
        };
    }
    // Tab runs across the strip in its laid-out order: play, start, play head, end, Cancel, Trim.
    setTabOrder(playButton_, reverse_);
    setTabOrder(reverse_, playHead_);
    setTabOrder(playHead_, forward_);
    setTabOrder(forward_, cancelButton_);
    setTabOrder(cancelButton_, trimButton_);
}

void TrimStrip::setPlayer(std::shared_ptr<Player> player) {
    // The old player's subscriptions go first, so none of its notifications reach the strip while
    // the rest is reset; pictures, the read ahead and queued steps all belonged to the old movie.
    subscriptions_.clear();
    thumbnails_.clear();
    thumbnailPlaces_ = 0;
    pictureShown_ = false;
    framesAhead_ = false;
    playHeadGoal_.reset();
    // Raising the count makes a late completion of the old player's seek fail the match in seek(),
    // so it cannot clear a new goal.
    ++seeks_;
    steps_.clear();
    framesAwaited_.reset();
    player_ = std::move(player);
    if (player_) {
        // A change to either trim point or to the position re-reads the whole selection.
        const auto changed = [this](const media::MediaTime&) { refresh(); };
        for (const Observable<media::MediaTime>* time :
             {&player_->currentItem()->reversePlaybackEndTime(),
              &player_->currentItem()->forwardPlaybackEndTime(), &player_->currentTime()}) {
            subscriptions_.push_back(time->observe(changed));
        }
        subscriptions_.push_back(player_->playing().observe([this](bool) { updatePlayButton(); }));
        // The movie's length is known once the player is ready, which may
        // come before or after the player's first position.
        subscriptions_.push_back(player_->status().observe([this](PlayerStatus) {
            updatePlayButton();
            refresh();
            requestThumbnails();
            readFramesAhead();
        }));
    }
    updatePlayButton();
    refresh();
}

void TrimStrip::setButtonsHidden(bool hidden) {
    trimButton_->setHidden(hidden);
    cancelButton_->setHidden(hidden);
    layoutContent();
}

void TrimStrip::setPictureShown(bool shown) {
    pictureShown_ = shown;
    requestThumbnails();
    readFramesAhead();
}

void TrimStrip::readFramesAhead() {
    // Once the player's first picture is on show, the frames around the
    // play head are read: the first press then need not wait for the
    // movie's index to be opened (some 70 ms for a two-hour MPEG-4).
    if (framesAhead_ || !pictureShown_ || !player_ || player_->status().get() != PlayerStatus::readyToPlay) {
        return;
    }
    framesAhead_ = true;
    // The completion is empty: only the loading of the index is wanted.
    player_->currentItem()->frameIndex().load(player_->currentTime().get(), [] {});
}

void TrimStrip::updatePlayButton() {
    playButton_->setEnabled(player_ && player_->status().get() == PlayerStatus::readyToPlay);
    playButton_->setPlaying(player_ && player_->playing().get());
}

void TrimStrip::requestThumbnails() {
    if (!pictureShown_ || !isVisible() || !player_ || player_->status().get() != PlayerStatus::readyToPlay) {
        return;
    }
    const PlayerItem& item = *player_->currentItem();
    const media::Size shown = item.presentationSize();
    const double duration = selection().duration.seconds();
    const int trackHeight = height() - 2 * kPadding;
    // Audio-only movies, a size or duration not yet known, or a strip too short for a track ask
    // for nothing.
    if (!item.hasVideo() || shown.width <= 0 || shown.height <= 0 || duration <= 0 || trackHeight <= 0) {
        return;
    }
    // A place for each picture's width along the track; a track grown past
    // them asks again, with room to grow on, keeping the pictures it has.
    const double placeWidth = trackHeight * shown.width / shown.height;
    const int needed = std::clamp(static_cast<int>(std::ceil(track().width / placeWidth)), 1, kMostPictures);
    if (thumbnails_.requested() && needed <= thumbnailPlaces_) return;
    thumbnailPlaces_ = std::min(kMostPictures, thumbnails_.requested() ? needed + needed / 4 : needed);
    const qreal ratio = devicePixelRatioF();
    // The height is given in device pixels: with a ratio of 2, a 40-pixel track asks for 80-pixel
    // pictures.
    thumbnails_.request(item.url(), duration, thumbnailPlaces_,
                        static_cast<int>(std::lround(trackHeight * ratio)), ratio);
}

TrimSelection TrimStrip::selection() const {
    TrimSelection selection;
    if (!player_) return selection;
    const PlayerItem& item = *player_->currentItem();
    const MediaTime duration = item.duration();
    // A duration that is not numeric or not above zero leaves zero, so a movie not yet ready gives
    // an empty selection at 0.
    if (duration.isNumeric() && duration > MediaTime::zero()) selection.duration = duration;
    // One frame, but never longer than the movie; a zero duration gives a zero minimum.
    selection.minimumLength = minimum(selection.duration, nominalFrameDuration());
    const MediaTime reverse = item.reversePlaybackEndTime().get();
    const MediaTime forward = item.forwardPlaybackEndTime().get();
    // An unset trim point stands at its end of the movie: the start at zero, the end at the
    // duration.
    selection.reverse = reverse.isNumeric() ? reverse : MediaTime::zero();
    selection.forward = forward.isNumeric() ? forward : selection.duration;
    return selection;
}

TrimTrack TrimStrip::track() const {
    // The right end stops before Cancel (or the padding, with buttons hidden), then the length
    // label and room for the end handle. The left end leaves room for the play button and start
    // handle; with a 32-pixel play button the track starts at x 60.
    const int right = (trimButton_->isHidden() ? width() - kPadding : cancelButton_->x() - kGap) -
                      length_->width() - kGap - kHandleWidth;
    const double left = kPadding + playButton_->sizeHint().width() + kGap + kHandleWidth;
    // A window too narrow for a track gives a zero width rather than a negative one.
    return TrimTrack{left, std::max(0.0, right - left), selection().duration.seconds()};
}

MediaTime TrimStrip::nominalFrameDuration() const {
    return player_ ? player_->currentItem()->nominalFrameDuration() : fallbackFrameDuration();
}

void TrimStrip::moveReverse(double seconds) {
    move(TrimMarker::Kind::reverseHandle, timeFromSeconds(seconds));
}

void TrimStrip::moveForward(double seconds) {
    move(TrimMarker::Kind::forwardHandle, timeFromSeconds(seconds));
}

void TrimStrip::movePlayHead(double seconds) { move(TrimMarker::Kind::playHead, timeFromSeconds(seconds)); }

void TrimStrip::moveReverse(const MediaTime& time) {
    // Does nothing without a player; otherwise TrimSelection turns the wanted time into one
    // allowed for this mark before place sets it.
    if (player_) place(TrimMarker::Kind::reverseHandle, selection().reverseFor(time));
}

void TrimStrip::moveForward(const MediaTime& time) {
    if (player_) place(TrimMarker::Kind::forwardHandle, selection().forwardFor(time));
}

void TrimStrip::movePlayHead(const MediaTime& time) {
    if (player_) place(TrimMarker::Kind::playHead, selection().playHeadFor(time));
}

void TrimStrip::place(TrimMarker::Kind kind, const MediaTime& time) {
    PlayerItem& item = *player_->currentItem();
    switch (kind) {
    case TrimMarker::Kind::reverseHandle:
        // The other point first: when the moved one notifies, both are valid.
        if (!item.forwardPlaybackEndTime().get().isNumeric()) item.setForwardPlaybackEndTime(item.duration());
        item.setReversePlaybackEndTime(time);
        // Seeking to the new start shows the selection's first frame.
        seek(time);
        break;
    case TrimMarker::Kind::forwardHandle: {
        // Read before anything below changes, so the seek's lower bound is the start as it stood
        // (zero when unset).
        const MediaTime reverse = selection().reverse;
        if (!item.reversePlaybackEndTime().get().isNumeric())
            item.setReversePlaybackEndTime(MediaTime::zero());
        item.setForwardPlaybackEndTime(time);
        // The last frame inside the selection: the one shown just before its end.
        seek(maximum(reverse, time - MediaTime::make(1, kTimescale)));
        break;
    }
    case TrimMarker::Kind::playHead: seek(time); break;
    }
}

void TrimStrip::seek(const MediaTime& time) {
    // The goal is kept until this seek completes, so steps taken meanwhile count from where the
    // play head is going rather than the player's older position.
    playHeadGoal_ = time;
    // Each seek takes a new number, and only the latest one's completion clears the goal; the
    // QPointer makes a completion arriving after the strip is gone do nothing.
    const std::uint64_t seek = ++seeks_;
    player_->seek(time, [strip = QPointer<TrimStrip>(this), seek](bool) {
        // Main queue. The play head has arrived, or another seek took over.
        if (strip && strip->seeks_ == seek) strip->playHeadGoal_.reset();
    });
}

void TrimStrip::step(TrimMarker::Kind kind, TrimMarker::Step step) {
    if (!player_) return;
    // Presses queue even while frames are being read, so they are taken in order once the read
    // completes.
    steps_.push_back(PendingStep{kind, step});
    if (!framesAwaited_) takeSteps();
}

void TrimStrip::takeSteps() {
    FrameIndex& index = player_->currentItem()->frameIndex();
    while (!steps_.empty()) {
        const PendingStep next = steps_.front();
        // While a seek is under way, the step starts from its target rather than the player's
        // current time.
        const PlayHeadPlace playHead = playHeadGoal_ ? PlayHeadPlace{*playHeadGoal_, false}
                                                     : PlayHeadPlace{player_->currentTime().get()};
        const FrameStep target = frameStep(index.frames(), selection(), next.kind, next.step, playHead);
        // A step needing frames not yet indexed starts a read and returns, leaving it and later
        // presses queued; the completion calls takeSteps again. If the same place is still missing
        // after that read, this test fails and the step is dropped below.
        if (target.missing && target.missing != framesAwaited_) {
            framesAwaited_ = target.missing;
            // Comparing the weak pointer with player_ makes a completion from a replaced player do
            // nothing.
            index.load(*target.missing, [strip = QPointer<TrimStrip>(this), player = std::weak_ptr(player_)] {
                // Main queue. The frames are in (or the movie's rate stands
                // for them); unless another player took over, the steps go on.
                if (strip && strip->player_ && strip->player_ == player.lock()) strip->takeSteps();
            });
            return;
        }
        // A read that found no frame where one was missing leaves the step
        // untaken rather than waiting for ever.
        framesAwaited_.reset();
        steps_.pop_front();
        // A step with no target is dropped without moving anything.
        if (target.to) place(next.kind, *target.to);
    }
}

void TrimStrip::userMoves() {
    if (onUserMove) onUserMove();
}

void TrimStrip::move(TrimMarker::Kind kind, const MediaTime& time) {
    switch (kind) {
    case TrimMarker::Kind::reverseHandle: moveReverse(time); break;
    case TrimMarker::Kind::forwardHandle: moveForward(time); break;
    case TrimMarker::Kind::playHead: movePlayHead(time); break;
    }
}

void TrimStrip::refresh() {
    const TrimSelection current = selection();
    length_->setValue(timeText((current.forward - current.reverse).seconds(), true));
    const double step = nominalFrameDuration().seconds();
    const double duration = current.duration.seconds();
    reverse_->setValue(current.reverse.seconds(), 0, duration, step);
    forward_->setValue(current.forward.seconds(), 0, duration, step);
    // The play head is shown held inside the selection even while the player's position lies
    // outside it.
    const MediaTime playHead =
        player_ ? current.playHeadFor(player_->currentTime().get()) : MediaTime::zero();
    playHead_->setValue(playHead.seconds(), 0, duration, step);
    // layoutContent places the play head from its value, so the values must be set first.
    layoutContent();
    update();
}

void TrimStrip::layoutContent() {
    const QSize play = playButton_->sizeHint();
    playButton_->setGeometry(kPadding, (height() - play.height()) / 2, play.width(), play.height());
    const int buttonsTop = (height() - trimButton_->sizeHint().height()) / 2;
    // The buttons are laid out leftwards from the right edge, Trim outermost, then Cancel, each
    // followed by a gap.
    int right = width() - kPadding;
    if (!trimButton_->isHidden()) {
        for (QToolButton* button : {trimButton_, cancelButton_}) {
            const QSize size = button->sizeHint();
            right -= size.width();
            button->setGeometry(right, buttonsTop, size.width(), size.height());
            right -= kGap;
        }
    }
    // Sized for a sample text of this form rather than the current value, so the label, and the
    // track's end, stay put as the length changes.
    const int lengthWidth = length_->fontMetrics().horizontalAdvance(QStringLiteral("00:00:00.0"));
    length_->setGeometry(right - lengthWidth, 0, lengthWidth, height());

    const TrimTrack bar = track();
    const TrimSelection current = selection();
    const int top = kPadding;
    const int trackHeight = height() - 2 * kPadding;
    reverse_->placeAt(bar.xForTime(current.reverse.seconds()), top, trackHeight);
    forward_->placeAt(bar.xForTime(current.forward.seconds()), top, trackHeight);
    // The play head reaches 4 pixels past the handles at each end, so its dot stands above the
    // track.
    playHead_->placeAt(bar.xForTime(playHead_->value()), top - 4, trackHeight + 8);
    // Raised so that the play head draws over a handle at the same place.
    playHead_->raise();
}

void TrimStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
    // A wider track may need more pictures.
    requestThumbnails();
}

void TrimStrip::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Pictures are asked for only while the strip is visible, so showing it asks again.
    requestThumbnails();
}

void TrimStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(20, 20, 20, 210));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);

    const TrimTrack bar = track();
    const TrimSelection current = selection();
    const QRectF whole(bar.left, kPadding, bar.width, height() - 2 * kPadding);
    const double from = bar.xForTime(current.reverse.seconds());
    const double to = bar.xForTime(current.forward.seconds());
    const QRectF chosen(from, whole.top(), std::max(0.0, to - from), whole.height());
    // With pictures, the selection stands out because the rest is dimmed; without them, a lighter
    // bar over the grey track marks it.
    if (thumbnails_.count() > 0) {
        // The movie's pictures, dimmed outside the selection.
        thumbnails_.paint(painter, whole, current.duration.seconds());
        painter.setBrush(QColor(0, 0, 0, 150));
        painter.drawRect(QRectF(whole.left(), whole.top(), from - whole.left(), whole.height()));
        painter.drawRect(QRectF(to, whole.top(), whole.right() - to, whole.height()));
    } else {
        painter.setBrush(QColor(70, 70, 70));
        painter.drawRect(whole);
        painter.setBrush(QColor(120, 120, 120));
        painter.drawRect(chosen);
    }
    // Yellow lines along the selection's top and bottom join the two handles into a frame.
    painter.setPen(QPen(kSelectionColour, 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(chosen.topLeft(), chosen.topRight());
    painter.drawLine(chosen.bottomLeft(), chosen.bottomRight());
}

void TrimStrip::mousePressEvent(QMouseEvent* event) {
    const TrimTrack bar = track();
    // A left press on the track, ends included, moves the play head; presses elsewhere, on padding
    // or gaps, go on to QWidget.
    if (event->button() == Qt::LeftButton && event->position().x() >= bar.left &&
        event->position().x() <= bar.left + bar.width) {
        userMoves();
        movePlayHead(bar.timeForX(event->position().x()));
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

}  // namespace qf
