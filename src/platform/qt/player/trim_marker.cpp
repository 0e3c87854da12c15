/*
 * Draws and drives one mark of the trimming strip and presents it to screen readers as a slider.
 * The mark never moves its own time. A drag, an arrow or Home/End key, or a value a screen reader
 * sets becomes a call of onDrag, onStep or onSet, and the strip answers by calling setValue and
 * placeAt. The first mark built installs a factory, once per process, that gives Qt's
 * accessibility layer a MarkerAccessible for each TrimMarker. That interface reads the value,
 * range and step last passed to setValue.
 */
#include "platform/qt/player/trim_marker.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <optional>

#include "platform/qt/player/time_text.h"

namespace qf {
namespace {

constexpr int kHandleWidth = 12;
constexpr int kPlayHeadWidth = 12;
const QColor kHandleColour(0xFF, 0xD6, 0x00);

// A slider whose value is the mark's time in seconds (and as text, the time
// as the strip shows it).
class MarkerAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // Holds nothing but the widget, so every query reads the mark's latest setValue and no copy
    // can go stale.
    explicit MarkerAccessible(TrimMarker* marker) : QAccessibleWidget(marker, QAccessible::Slider) {}

    QString text(QAccessible::Text which) const override {
        // The Value text is the time as the strip writes it; every other text, such as the name,
        // comes from the widget as usual.
        return which == QAccessible::Value ? timeText(marker().value(), true)
                                           : QAccessibleWidget::text(which);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override { return marker().value(); }
    // A value that is not a number, or is infinite or NaN, is dropped, and so is any value while
    // no onSet is connected. The mark's value itself changes only when the strip answers with
    // setValue.
    void setCurrentValue(const QVariant& value) override {
        bool number = false;
        const double seconds = value.toDouble(&number);
        if (number && std::isfinite(seconds) && marker().onSet) marker().onSet(seconds);
    }
    QVariant maximumValue() const override { return marker().maximum(); }
    QVariant minimumValue() const override { return marker().minimum(); }
    QVariant minimumStepSize() const override { return marker().step(); }

private:
    TrimMarker& marker() const { return *static_cast<TrimMarker*>(widget()); }
};

// Qt asks each installed factory with the object's class name; anything but a TrimMarker widget
// gets nullptr, so Qt goes on to its other factories or its defaults.
QAccessibleInterface* markerAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(TrimMarker::staticMetaObject.className()) && object->isWidgetType()) {
        return new MarkerAccessible(static_cast<TrimMarker*>(object));  // Qt's registry owns it
    }
    return nullptr;
}

}  // namespace

void installTrimMarkerAccessibility() {
    // A function-local static runs the lambda on the first call only, so building many marks
    // registers the factory once.
    static const bool installed = [] {
        QAccessible::installFactory(&markerAccessible);
        return true;
    }();
    (void)installed;
}

TrimMarker::TrimMarker(Kind kind, QWidget* strip) : QWidget(strip), kind_(kind) {
    installTrimMarkerAccessibility();
    setFocusPolicy(Qt::StrongFocus);
    setCursor(kind == Kind::playHead ? Qt::PointingHandCursor : Qt::SizeHorCursor);
    switch (kind) {
    case Kind::reverseHandle:
        setObjectName(QStringLiteral("trimStartHandle"));
        setAccessibleName(tr("Start of selection"));
        break;
    case Kind::forwardHandle:
        setObjectName(QStringLiteral("trimEndHandle"));
        setAccessibleName(tr("End of selection"));
        break;
    case Kind::playHead:
        setObjectName(QStringLiteral("playHead"));
        setAccessibleName(tr("Playback position"));
        break;
    }
    setToolTip(accessibleName());
}

// A handle's anchor is the edge that touches the selection (the start handle's right edge, the end
// handle's left edge), so each bracket sits outside the chosen span; the play head's anchor is its
// middle.
int TrimMarker::anchor() const {
    switch (kind_) {
    case Kind::reverseHandle: return width();
    case Kind::forwardHandle: return 0;
    case Kind::playHead: return width() / 2;
    }
    return 0;
}

void TrimMarker::placeAt(double x, int top, int height) {
    // Uses the fixed widths rather than width(), so the offset is right even before the first
    // setGeometry. Example: a start handle at x 100.4 rounds to 100 and covers pixels 88 to 99.
    const int w = kind_ == Kind::playHead ? kPlayHeadWidth : kHandleWidth;
    const int anchorOffset = kind_ == Kind::reverseHandle ? w : (kind_ == Kind::forwardHandle ? 0 : w / 2);
    setGeometry(static_cast<int>(std::lround(x)) - anchorOffset, top, w, height);
}

// The range and step are stored on every call, but the value-change event goes out only when the
// time differs, so a refresh that moves nothing stays quiet.
void TrimMarker::setValue(double seconds, double minimum, double maximum, double step) {
    const bool changed = seconds != value_;
    value_ = seconds;
    minimum_ = minimum;
    maximum_ = maximum;
    step_ = step;
    if (changed) {
        QAccessibleValueChangeEvent event(this, value_);
        QAccessible::updateAccessibility(&event);
    }
}

void TrimMarker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    if (kind_ == Kind::playHead) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(box.center().x() - 1, box.top(), 2, box.height()));
        painter.drawEllipse(QPointF(box.center().x(), box.top() + 4), 4, 4);
    } else {
        // A bracket: rounded on the outer side, with a grip line.
        const bool left = kind_ == Kind::reverseHandle;
        QPainterPath shape;
        shape.addRoundedRect(box, 4, 4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kHandleColour);
        painter.drawPath(shape);
        // Drawing a plain rectangle over the half towards the selection squares that side, leaving
        // only the outer corners rounded.
        painter.drawRect(left ? box.adjusted(box.width() / 2, 0, 0, 0)
                              : box.adjusted(0, 0, -box.width() / 2, 0));
        painter.setPen(QPen(QColor(0, 0, 0, 150), 2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(box.center().x(), box.center().y() - 6),
                         QPointF(box.center().x(), box.center().y() + 6));
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
}

void TrimMarker::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    dragging_ = true;
    // The press's offset from the anchor is kept so the mark follows the pointer without jumping.
    // Example: a press 3 pixels into an end handle (anchor 0), with the pointer later at strip x
    // 203, asks for x 200.
    grab_ = event->position().x() - anchor();
    event->accept();
}

void TrimMarker::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return QWidget::mouseMoveEvent(event);
    // Mapped into the strip's coordinates, because the mark itself moves while it is dragged.
    const double x = mapToParent(event->position()).x() - grab_;
    if (onDrag) onDrag(x);
    event->accept();
}

void TrimMarker::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    event->accept();
}

void TrimMarker::keyPressEvent(QKeyEvent* event) {
    // Shift widens an arrow step to a second; it changes nothing for Home and End.
    const bool wide = (event->modifiers() & Qt::ShiftModifier) != 0;
    std::optional<Step> step;
    switch (event->key()) {
    case Qt::Key_Left: step = wide ? Step::secondBack : Step::frameBack; break;
    case Qt::Key_Right: step = wide ? Step::secondForward : Step::frameForward; break;
    case Qt::Key_Home: step = Step::home; break;
    case Qt::Key_End: step = Step::end; break;
    default: break;
    }
    // Keys with no step, Up and Down among them, go on to QWidget rather than being swallowed.
    if (!step) return QWidget::keyPressEvent(event);
    if (onStep) onStep(*step);
    event->accept();
}

}  // namespace qf
