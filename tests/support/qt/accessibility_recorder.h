#pragma once

// The accessibility events the interface raises, recorded as a platform's
// bridge would receive them. Qt hands events on only while an assistive
// technology listens, and the offscreen platform has none: a recorder turns
// the platform's accessibility on while it lives, and passes each event on
// to the platform's bridge as Qt does without it (on the desktop, to AT-SPI).
// One at a time; GUI thread.
//
// It also checks each event against the interfaces of the object it is
// raised for, as AT-SPI needs them: a value change needs the value
// interface (a combo box aside, which is read by its name), a text change or
// caret move the text interface. Qt's AT-SPI bridge drops any other such
// event with a warning on standard error; the recorder lists it instead.

#include <QAccessible>
#include <QPointer>
#include <QVariant>

#include <string>
#include <vector>

namespace qf::test {

class AccessibilityRecorder {
public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        // A value change's new value, a text update's inserted text.
        QVariant value;
    };

    AccessibilityRecorder();
    ~AccessibilityRecorder();
    AccessibilityRecorder(const AccessibilityRecorder&) = delete;
    AccessibilityRecorder& operator=(const AccessibilityRecorder&) = delete;

    const std::vector<Event>& events() const { return events_; }
    bool heard(QAccessible::Event type, const QObject* object) const;
    bool heard(QAccessible::Event type, const QObject* object, const QString& value) const;
    // The events raised for object, of one type, in order.
    std::vector<Event> of(const QObject* object, QAccessible::Event type) const;
    // The values of the value changes raised for object, in order.
    std::vector<QVariant> valuesOf(const QObject* object) const;
    // The texts the text updates raised for object inserted, in order.
    QStringList textsOf(const QObject* object) const;
    // The events raised for an object without the interface they need, each
    // as "ValueChanged of <class> <object name> (<role>): no value interface".
    const std::vector<std::string>& eventsWithoutTheirInterface() const { return withoutInterface_; }
    void clear() {
        events_.clear();
        withoutInterface_.clear();
    }

private:
    static void record(QAccessibleEvent* event);

    std::vector<Event> events_;
    std::vector<std::string> withoutInterface_;
    QAccessible::UpdateHandler previous_ = nullptr;
    bool wasActive_ = false;
};

}  // namespace qf::test
