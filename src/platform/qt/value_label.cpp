#include "platform/qt/value_label.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace qf {
namespace {

// What assistive technologies see of a ValueLabel: a static text named by
// its accessible name, whose value, description and text are the whole value.
class ValueLabelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ValueLabelAccessible(ValueLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name: {
            const QString name = QAccessibleWidget::text(kind);
            return name.isEmpty() ? value() : name;
        }
        case QAccessible::Value: return value();
        case QAccessible::Description: {
            const QString description = label()->accessibleDescription();
            return description.isEmpty() ? value() : description;
        }
        default: return QAccessibleWidget::text(kind);
        }
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // ---- the text interface: the whole value, read only, no selection ----

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        const QString whole = value();
        startOffset = std::clamp(startOffset, 0, static_cast<int>(whole.size()));
        endOffset = std::clamp(endOffset, startOffset, static_cast<int>(whole.size()));
        return whole.mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(value().size()); }

    // Where the character at offset is drawn, in screen coordinates, when
    // the label shows it (an elided part has no place).
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount() || label()->isElided()) return {};
        // Offsets count from the first character read; the label shows the
        // line breaks before it too.
        const QString& shown = label()->value();
        const auto at = static_cast<int>(shown.indexOf(value()) + offset);
        const QFontMetrics metrics(label()->font());
        const auto lineStart = static_cast<int>(shown.lastIndexOf(QLatin1Char('\n'), at - 1) + 1);
        const auto line = static_cast<int>(shown.left(lineStart).count(QLatin1Char('\n')));
        const QRect text = textRect(metrics);
        const int x = text.left() + metrics.horizontalAdvance(shown.mid(lineStart, at - lineStart));
        const QRect rect(x, text.top() + line * metrics.lineSpacing(),
                         metrics.horizontalAdvance(shown.at(at)), metrics.height());
        return {label()->mapToGlobal(rect.topLeft()), rect.size()};
    }
    int offsetAtPoint(const QPoint& point) const override {
        for (int offset = 0; offset < characterCount(); ++offset) {
            if (characterRect(offset).contains(point)) return offset;
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    const ValueLabel* label() const { return static_cast<const ValueLabel*>(widget()); }
    // Line breaks that only place the value in the label are not read.
    QString value() const { return label()->value().trimmed(); }

    // The rectangle the label's lines start in, as QLabel aligns them.
    QRect textRect(const QFontMetrics& metrics) const {
        const QRect room = label()->contentsRect().adjusted(label()->margin(), label()->margin(),
                                                            -label()->margin(), -label()->margin());
        const QSize size = metrics.size(0, label()->value());
        return QStyle::alignedRect(label()->layoutDirection(),
                                   QStyle::visualAlignment(label()->layoutDirection(), label()->alignment()),
                                   size, room);
    }
};

QAccessibleInterface* valueLabelAccessible(const QString& key, QObject* object) {
    if (key != QLatin1String(ValueLabel::staticMetaObject.className())) return nullptr;
    auto* label = qobject_cast<ValueLabel*>(object);
    return label ? new ValueLabelAccessible(label) : nullptr;  // Qt's registry owns it
}

}  // namespace

ValueLabel::ValueLabel(QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&valueLabelAccessible);
        return true;
    }();
    (void)installed;
    setTextFormat(Qt::PlainText);
}

void ValueLabel::setValue(const QString& value) {
    if (value == value_) return;
    const QString old = std::exchange(value_, value);
    showValue();
    if (elideMode_ != Qt::ElideNone) updateGeometry();
    // The events of what a static text has, a description and a text (a
    // value change would be one of a value interface, which it has not).
    QAccessibleEvent description(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&description);
    QAccessibleTextUpdateEvent text(this, 0, old.trimmed(), value_.trimmed());
    QAccessible::updateAccessibility(&text);
}

void ValueLabel::setElideMode(Qt::TextElideMode mode) {
    elideMode_ = mode;
    showValue();
    updateGeometry();
}

QSize ValueLabel::margins() const {
    const QMargins contents = contentsMargins();
    return {contents.left() + contents.right() + 2 * margin(),
            contents.top() + contents.bottom() + 2 * margin()};
}

int ValueLabel::textWidth() const { return std::max(0, width() - margins().width()); }

QSize ValueLabel::sizeHint() const {
    if (elideMode_ == Qt::ElideNone) return QLabel::sizeHint();
    return QFontMetrics(font()).size(0, value_).expandedTo({0, 0}) + margins();
}

QSize ValueLabel::minimumSizeHint() const {
    if (elideMode_ == Qt::ElideNone) return QLabel::minimumSizeHint();
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(QChar(0x2026)), metrics.size(0, value_).height()) + margins();
}

void ValueLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (elideMode_ != Qt::ElideNone) showValue();
}

void ValueLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && elideMode_ != Qt::ElideNone) {
        showValue();
        updateGeometry();
    }
}

void ValueLabel::showValue() {
    QString shown = value_;
    bool elided = false;
    if (elideMode_ != Qt::ElideNone) {
        const QFontMetrics metrics(font());
        QStringList lines = value_.split(QLatin1Char('\n'));
        for (QString& line : lines) {
            const QString fitted = metrics.elidedText(line, elideMode_, textWidth());
            elided = elided || fitted != line;
            line = fitted;
        }
        shown = lines.join(QLatin1Char('\n'));
    }
    if (elided != elided_ || elided) setToolTip(elided ? value_ : QString());
    elided_ = elided;
    // QLabel asks its layout for room again when the text changes.
    if (text() != shown) QLabel::setText(shown);
}

}  // namespace qf
