#pragma once

// The accessibility events the interface raises, recorded as a platform's
// bridge would receive them. Qt hands events on only while an assistive
// technology listens, and the offscreen platform has none: a recorder turns
// the platform's accessibility on while it lives. One at a time; GUI thread.

#include <QAccessible>
#include <QPointer>
#include <QVariant>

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
    void clear() { events_.clear(); }

private:
    static void record(QAccessibleEvent* event);

    std::vector<Event> events_;
    QAccessible::UpdateHandler previous_ = nullptr;
};

}  // namespace qf::test
