#pragma once

// Listens as a screen reader does: while it lives, every accessibility event
// the application raises (platform/qt/accessibility_updates.h) is recorded
// with its object, and the value of a value change. (Qt's own update handler
// would hear nothing on the offscreen platform, which has no bridge for
// assistive technologies: Qt drops the events there.)
//
// Threads: GUI thread only; one recorder at a time.

#include <QAccessible>
#include <QPointer>
#include <QVariant>

#include <utility>
#include <vector>

#include "platform/qt/accessibility_updates.h"

namespace qf::test {

class AccessibilityEvents {
public:
    struct Event {
        QAccessible::Event type;
        QPointer<QObject> object;
        QVariant value;  // of a value change
    };

    AccessibilityEvents()
        : previous_(setAccessibilityObserver([this](QAccessibleEvent& event) { record(event); })) {}
    ~AccessibilityEvents() { setAccessibilityObserver(std::move(previous_)); }
    AccessibilityEvents(const AccessibilityEvents&) = delete;
    AccessibilityEvents& operator=(const AccessibilityEvents&) = delete;

    // The events raised for object, of one type, in order.
    std::vector<Event> of(const QObject* object, QAccessible::Event type) const {
        std::vector<Event> found;
        for (const Event& event : events_) {
            if (event.object == object && event.type == type) found.push_back(event);
        }
        return found;
    }
    // The values of the value changes raised for object, in order.
    std::vector<QVariant> valuesOf(const QObject* object) const {
        std::vector<QVariant> values;
        for (const Event& event : of(object, QAccessible::ValueChanged)) values.push_back(event.value);
        return values;
    }
    void clear() { events_.clear(); }

private:
    void record(QAccessibleEvent& event) {
        QVariant value;
        if (event.type() == QAccessible::ValueChanged) {
            value = static_cast<QAccessibleValueChangeEvent&>(event).value();
        }
        events_.push_back({event.type(), event.object(), value});
    }

    AccessibilityObserver previous_;
    std::vector<Event> events_;
};

}  // namespace qf::test
