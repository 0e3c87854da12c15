/*
 * A centred label that a screen reader reads both as a value and as read-only text. setValue
 * changes the text and raises a value-change and a text-update event only when the text differs.
 * The accessible interface is installed once per process by the first label built. It works out
 * each character's screen box from the label's font metrics and the centred placement of its text.
 */
#include "platform/qt/player/value_label.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace qf {
namespace {

// Read-only text: no selection, the caret at the start.
class ValueLabelAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ValueLabelAccessible(ValueLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}

    QString text(QAccessible::Text which) const override {
        return which == QAccessible::Value ? value() : QAccessibleWidget::text(which);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // There is never a selection and the caret stays at 0; the setters ignore their arguments.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override {
        return value().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return static_cast<int>(value().size()); }
    QRect characterRect(int offset) const override {
        const QString shown = value();
        if (offset < 0 || offset >= shown.size()) return {};
        // Example: in "00:01.5", offset 2 starts after the advance of "00" from the text's left
        // edge and is as wide as ":"; the box is then mapped to screen coordinates.
        const QRect box(textLeft() + label().fontMetrics().horizontalAdvance(shown.left(offset)), textTop(),
                        label().fontMetrics().horizontalAdvance(shown.at(offset)),
                        label().fontMetrics().height());
        return {label().mapToGlobal(box.topLeft()), box.size()};
    }
    // Walks the characters until the point falls before one's right edge; a point left of the
    // text, or past its end, gives -1.
    int offsetAtPoint(const QPoint& point) const override {
        const QString shown = value();
        const int x = label().mapFromGlobal(point).x();
        for (int offset = 0; offset < shown.size(); ++offset) {
            if (x < textLeft() + label().fontMetrics().horizontalAdvance(shown.left(offset + 1))) {
                return x < textLeft() ? -1 : offset;
            }
        }
        return -1;
    }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    const QLabel& label() const { return *static_cast<const QLabel*>(widget()); }
    QString value() const { return label().text(); }
    // Where the centred text stands in the label.
    int textLeft() const {
        const QRect area = label().contentsRect();
        // Centred as the label centres it, with half the spare width on each side.
        return area.left() + (area.width() - label().fontMetrics().horizontalAdvance(value())) / 2;
    }
    int textTop() const {
        const QRect area = label().contentsRect();
        return area.top() + (area.height() - label().fontMetrics().height()) / 2;
    }
};

QAccessibleInterface* valueLabelAccessible(const QString& key, QObject* object) {
    if (key == QLatin1String(ValueLabel::staticMetaObject.className()) && object->isWidgetType()) {
        return new ValueLabelAccessible(static_cast<ValueLabel*>(object));  // Qt's registry owns it
    }
    return nullptr;
}

}  // namespace

void installValueLabelAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(&valueLabelAccessible);
        return true;
    }();
    (void)installed;
}

ValueLabel::ValueLabel(const QString& accessibleName, QWidget* parent) : QLabel(parent) {
    installValueLabelAccessibility();
    setAccessibleName(accessibleName);
    setAlignment(Qt::AlignCenter);
}

void ValueLabel::setValue(const QString& value) {
    const QString old = text();
    // An unchanged text returns before any event, so repeated refreshes stay quiet.
    if (value == old) return;
    setText(value);
    // Without an assistive technology listening, Qt drops the events.
    QAccessibleValueChangeEvent changed(this, value);
    QAccessible::updateAccessibility(&changed);
    // The update reports the whole old text, from position 0, replaced by the new one.
    QAccessibleTextUpdateEvent updated(this, 0, old, value);
    QAccessible::updateAccessibility(&updated);
}

}  // namespace qf
