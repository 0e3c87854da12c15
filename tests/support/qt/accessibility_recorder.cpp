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
    return std::any_of(events_.begin(), events_.end(),
                       [&](const Event& e) { return e.type == type && e.object == object; });
}

bool AccessibilityRecorder::heard(QAccessible::Event type, const QObject* object,
                                  const QString& value) const {
    return std::any_of(events_.begin(), events_.end(), [&](const Event& e) {
        return e.type == type && e.object == object && e.value == value;
    });
}

void AccessibilityRecorder::record(QAccessibleEvent* event) {
    if (!recording) return;
    Event heard{event->type(), event->object(), {}};
    if (event->type() == QAccessible::ValueChanged) {
        heard.value = static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
    } else if (event->type() == QAccessible::TextUpdated) {
        heard.value = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
    }
    recording->events_.push_back(heard);
}

}  // namespace qf::test
