#include "window/hourglass_button.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

#include "window/artwork.h"

namespace qf {

HourglassButton::HourglassButton(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (clickHandler_) clickHandler_();
    });
}

QSize HourglassButton::sizeHint() const { return {56, 56}; }

HourglassButton::Pictures HourglassButton::load(const QString& name) {
    return {artwork::icon(name.toStdString()),
            artwork::icon((name + QStringLiteral("-click")).toStdString())};
}

void HourglassButton::setEmptyImageName(const QString& name) {
    empty_ = load(name);
    shownEmpty_ = pressed_ ? empty_.pressed : empty_.plain;
}

void HourglassButton::setFullImageName(const QString& name) {
    full_ = load(name);
    shownFull_ = pressed_ ? full_.pressed : full_.plain;
}

void HourglassButton::setEmptyRolloverImageName(const QString& name) { emptyRollover_ = load(name); }

void HourglassButton::setFullRolloverImageName(const QString& name) { fullRollover_ = load(name); }

void HourglassButton::setLayerImages() {
    const bool rollover = inside_ && showRollover_;
    const Pictures& empty = rollover ? emptyRollover_ : empty_;
    const Pictures& full = rollover ? fullRollover_ : full_;
    shownEmpty_ = pressed_ ? empty.pressed : empty.plain;
    shownFull_ = pressed_ ? full.pressed : full.plain;
    update();
}

void HourglassButton::setPercent(float percent) {
    animationFrom_ = displayedPercent();
    percent_ = percent;
    animation_.start(animationDuration, [this](double) { update(); });
    emit percentChanged(percent);
}

float HourglassButton::displayedPercent() const {
    if (!animation_.isRunning()) return percent_;
    return static_cast<float>(interpolate(animationFrom_, percent_, animation_.progress()));
}

void HourglassButton::setReversed(bool reversed) {
    reversed_ = reversed;
    update();
}

void HourglassButton::showRollOver(bool show, bool immediately) {
    showRollover_ = show;
    if (immediately) setLayerImages();
}

void HourglassButton::draw(QPainter& painter, const QRectF& bounds, const QIcon& empty, const QIcon& full,
                           double percent, bool reversed) {
    const double p = reversed ? 1.0 - percent : percent;
    const QIcon& upper = reversed ? full : empty;
    const QIcon& lower = reversed ? empty : full;
    const double lowerHeight = std::clamp(p * bounds.height(), 0.0, bounds.height());
    // The device painted on, also when a widget is rendered elsewhere (a
    // grab, a print) at another pixel ratio than its screen's.
    const QPaintDevice* target =
        painter.paintEngine() ? painter.paintEngine()->paintDevice() : painter.device();
    const double dpr = target ? target->devicePixelRatioF() : 1.0;
    const QSize pixels = bounds.size().toSize();
    auto drawClipped = [&](const QIcon& icon, const QRectF& clip) {
        if (icon.isNull() || clip.height() <= 0) return;
        painter.save();
        painter.setClipRect(clip, Qt::IntersectClip);
        const QPixmap pixmap = icon.pixmap(pixels, dpr);
        painter.drawPixmap(bounds, pixmap, QRectF(pixmap.rect()));
        painter.restore();
    };
    drawClipped(upper, QRectF(bounds.left(), bounds.top(), bounds.width(), bounds.height() - lowerHeight));
    drawClipped(lower, QRectF(bounds.left(), bounds.bottom() - lowerHeight, bounds.width(), lowerHeight));
}

void HourglassButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alphaValue());
    draw(painter, QRectF(rect()), shownEmpty_, shownFull_, displayedPercent(), reversed_);
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void HourglassButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (isEnabled()) {
        pressed_ = true;
        setLayerImages();
    }
}

void HourglassButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    setLayerImages();
    click();
}

void HourglassButton::mouseMoveEvent(QMouseEvent*) {
    // Dragging while pressed changes nothing; only an exit releases.
}

void HourglassButton::enterEvent(QEnterEvent*) {
    inside_ = true;
    setLayerImages();
}

void HourglassButton::leaveEvent(QEvent*) {
    pressed_ = false;
    inside_ = false;
    setLayerImages();
}

void HourglassButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        pressed_ = false;
        setLayerImages();
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace qf
