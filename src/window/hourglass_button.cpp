/*
 * Implements a button drawn as two pictures, an empty one above and a full one below, split at a
 * fill fraction. A ClockAnimation moves the split from the shown value to a new one. Hover, press
 * and the rollover flag choose the picture pair, which setLayerImages() stores in shownEmpty_ and
 * shownFull_ whenever one of them changes. Assistive technologies reach the button through a
 * factory installed on first construction. They read the fill as a value from 0 to 100 only while
 * rollover is on, and each change to that value is announced.
 */
#include "window/hourglass_button.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cmath>

#include "window/artwork.h"

namespace qf {
namespace {

// The fill as a whole percentage.
double fillValue(float percent) {
    // The fill is a fraction, so 0.426 becomes 42.6 and rounds to 43.
    return static_cast<double>(std::lround(static_cast<double>(percent) * 100));
}

// The value assistive technologies read: the fill while the button stands
// for stopping a send (rollover on), 0 otherwise.
double accessibleValue(const HourglassButton& button) {
    return button.showsRollover() ? fillValue(button.percent()) : 0.0;
}

// What assistive technologies see of the button: a push button with the
// press action and a read-only value from 0 to 100, its progress. The value
// interface is there from the start, so that a screen reader which met the
// button before a send reads the send's progress.
class HourglassButtonAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit HourglassButtonAccessible(HourglassButton* button)
        : QAccessibleWidget(button, QAccessible::Button) {}

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // pressed_ is the mouse press this class tracks itself; isDown() is the press
        // QAbstractButton tracks, such as one from the keyboard.
        state.pressed = button()->isPressed() || button()->isDown();
        return state;
    }
    QString text(QAccessible::Text kind) const override {
        // A value to read aloud only while there is a progress.
        if (kind == QAccessible::Value && button()->showsRollover()) {
            return QString::number(accessibleValue(*button())) + QLatin1Char('%');
        }
        return QAccessibleWidget::text(kind);
    }
    // A disabled button offers no press action.
    QStringList actionNames() const override {
        QStringList names;
        if (button()->isEnabled()) names << pressAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override {
        if (name != pressAction()) {
            QAccessibleWidget::doAction(name);
        } else if (button()->isEnabled()) {
            button()->click();
        }
    }
    // Without this override, a query for the value interface would not reach the
    // QAccessibleValueInterface base.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return accessibleValue(*button()); }
    void setCurrentValue(const QVariant&) override {}  // the send sets the fill, not the user
    QVariant maximumValue() const override { return 100.0; }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return 1.0; }

private:
    HourglassButton* button() const { return static_cast<HourglassButton*>(widget()); }
};

QAccessibleInterface* hourglassAccessible(const QString& key, QObject* object) {
    // Qt asks the factory about many objects, so it answers only for this class and returns null
    // for the rest.
    if (key != QLatin1String(HourglassButton::staticMetaObject.className())) return nullptr;
    auto* button = qobject_cast<HourglassButton*>(object);
    return button ? new HourglassButtonAccessible(button) : nullptr;  // Qt's registry owns it
}

void announceValue(HourglassButton* button) {
    QAccessibleValueChangeEvent event(button, accessibleValue(*button));
    QAccessible::updateAccessibility(&event);
}

}  // namespace

HourglassButton::HourglassButton(QWidget* parent) : QAbstractButton(parent) {
    // The static is initialised once, so the factory is installed by the first button only.
    static const bool installed = [] {
        QAccessible::installFactory(&hourglassAccessible);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // A handler may be unset, in which case a click does nothing here.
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
    // Refreshes the shown picture at once, by the press state only. setLayerImages() brings
    // rollover back into the choice.
    shownEmpty_ = pressed_ ? empty_.pressed : empty_.plain;
}

void HourglassButton::setFullImageName(const QString& name) {
    full_ = load(name);
    shownFull_ = pressed_ ? full_.pressed : full_.plain;
}

// Rollover pictures are shown from the next setLayerImages() on, such as on entering the button.
void HourglassButton::setEmptyRolloverImageName(const QString& name) { emptyRollover_ = load(name); }

void HourglassButton::setFullRolloverImageName(const QString& name) { fullRollover_ = load(name); }

void HourglassButton::setLayerImages() {
    // Uses the rollover pair only while the pointer is inside and rollover is on. A press picks
    // each pair's "-click" picture.
    const bool rollover = inside_ && showRollover_;
    const Pictures& empty = rollover ? emptyRollover_ : empty_;
    const Pictures& full = rollover ? fullRollover_ : full_;
    shownEmpty_ = pressed_ ? empty.pressed : empty.plain;
    shownFull_ = pressed_ ? full.pressed : full.plain;
    update();
}

void HourglassButton::setPercent(float percent) {
    // The animation starts from what is shown, not from the old target, so a change made
    // mid-animation carries on smoothly. If the fill is going from 0.2 to 0.6 and is halfway, it
    // shows 0.4, and a new target then animates from 0.4. start() stops the earlier run.
    animationFrom_ = displayedPercent();
    percent_ = percent;
    // The frame only repaints, and paintEvent() reads the value from displayedPercent().
    animation_.start(animationDuration, [this](double) { update(); });
    if (showRollover_) announceValue(this);
    emit percentChanged(percent);
}

float HourglassButton::displayedPercent() const {
    if (!animation_.isRunning()) return percent_;
    // From 0.2 to 0.6 at progress 0.25, this gives 0.2 + 0.4×0.25 = 0.3.
    return static_cast<float>(interpolate(animationFrom_, percent_, animation_.progress()));
}

void HourglassButton::setReversed(bool reversed) {
    reversed_ = reversed;
    update();
}

void HourglassButton::showRollOver(bool show, bool immediately) {
    // Announces only an actual change to the flag.
    const bool changes = show != showRollover_;
    showRollover_ = show;
    // The value read becomes the fill, or 0 again.
    if (changes) announceValue(this);
    // Without immediately, the shown pictures change at the next enter, leave or press.
    if (immediately) setLayerImages();
}

void HourglassButton::draw(QPainter& painter, const QRectF& bounds, const QIcon& empty, const QIcon& full,
                           double percent, bool reversed) {
    // Reversing swaps both the fraction and the pictures. At 0.3 reversed, the lower 70% shows the
    // empty picture and the upper 30% the full one.
    const double p = reversed ? 1.0 - percent : percent;
    const QIcon& upper = reversed ? full : empty;
    const QIcon& lower = reversed ? empty : full;
    // For a 56-pixel button at 0.25, the lower picture takes 14 pixels and the upper 42.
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
        // Asks for the pixmap at the target's pixel ratio, then scales the whole of it into
        // bounds; the clip shows only this picture's part.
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

// Other buttons are ignored so the event goes on to the parent. The base class is not called, so
// QAbstractButton's own down state stays unset.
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
    // Clicks only after a press here that no leave or disabling has cancelled.
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    setLayerImages();
    click();
}

// Being empty, this override keeps QAbstractButton's own handling of drags out of the way.
void HourglassButton::mouseMoveEvent(QMouseEvent*) {
    // Dragging while pressed changes nothing; only an exit releases.
}

void HourglassButton::enterEvent(QEnterEvent*) {
    inside_ = true;
    setLayerImages();
}

// Leaving cancels a press, so a release outside does not click.
void HourglassButton::leaveEvent(QEvent*) {
    pressed_ = false;
    inside_ = false;
    setLayerImages();
}

void HourglassButton::changeEvent(QEvent* event) {
    // Disabling during a press drops the press, so the pressed pictures are not left showing.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        pressed_ = false;
        setLayerImages();
    }
    QAbstractButton::changeEvent(event);
}

}  // namespace qf
