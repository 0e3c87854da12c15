#include "support/qt/accessibility_recorder.h"

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>

namespace qf::test {
namespace {

AccessibilityRecorder* recording = nullptr;

QPlatformAccessibility* platformAccessibility() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

}  // namespace

AccessibilityRecorder::AccessibilityRecorder() {
    recording = this;
    previous_ = QAccessible::installUpdateHandler(&AccessibilityRecorder::record);
    if (QPlatformAccessibility* accessibility = platformAccessibility()) accessibility->setActive(true);
}

AccessibilityRecorder::~AccessibilityRecorder() {
    if (QPlatformAccessibility* accessibility = platformAccessibility()) accessibility->setActive(false);
    QAccessible::installUpdateHandler(previous_);
    recording = nullptr;
}

bool AccessibilityRecorder::heard(QAccessible::Event type, const QObject* object) const {
    return !of(object, type).empty();
}

bool AccessibilityRecorder::heard(QAccessible::Event type, const QObject* object,
                                  const QString& value) const {
    const std::vector<Event> found = of(object, type);
    return std::any_of(found.begin(), found.end(),
                       [&](const Event& e) { return e.value.toString() == value; });
}

std::vector<AccessibilityRecorder::Event> AccessibilityRecorder::of(const QObject* object,
                                                                    QAccessible::Event type) const {
    std::vector<Event> found;
    std::copy_if(events_.begin(), events_.end(), std::back_inserter(found),
                 [&](const Event& e) { return e.type == type && e.object == object; });
    return found;
}

std::vector<QVariant> AccessibilityRecorder::valuesOf(const QObject* object) const {
    std::vector<QVariant> values;
    for (const Event& event : of(object, QAccessible::ValueChanged)) values.push_back(event.value);
    return values;
}

void AccessibilityRecorder::record(QAccessibleEvent* event) {
    if (!recording) return;
    Event heard{event->type(), event->object(), {}};
    if (event->type() == QAccessible::ValueChanged) {
        heard.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
    } else if (event->type() == QAccessible::TextUpdated) {
        heard.value = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    }
    recording->events_.push_back(heard);
}

}  // namespace qf::test
