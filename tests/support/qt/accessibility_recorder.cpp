/*
 * Installs a static update handler that records each accessibility event into the one live
 * recorder, found through a file-level pointer. The event then goes on to the previous handler, or
 * else to the platform's accessibility bridge. Construction sets that pointer, installs the
 * handler and turns platform accessibility on, remembering its former state; destruction undoes
 * these in reverse. Value and text events are also checked for the interface they need, and those
 * lacking it are described as text. Queries filter the recorded list by object and type.
 */
#include "support/qt/accessibility_recorder.h"

#include <QMetaEnum>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>

namespace qf::test {
namespace {

// The recorder the static handler writes to. While it is null, record only forwards events.
AccessibilityRecorder* recording = nullptr;

// Reaches the platform integration through Qt private API. It is null before a platform exists, or
// when the platform offers no accessibility.
QPlatformAccessibility* platformAccessibility() {
    QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
    return integration ? integration->accessibility() : nullptr;
}

// Whether an event of this type reads the object's value or its text.
bool readsAValue(QAccessible::Event type) { return type == QAccessible::ValueChanged; }
bool readsAText(QAccessible::Event type) {
    return type == QAccessible::TextInserted || type == QAccessible::TextRemoved ||
           type == QAccessible::TextUpdated || type == QAccessible::TextCaretMoved;
}

// The interface event needs that the object it is raised for lacks, as
// AT-SPI needs them; null when it lacks none. (Other events' objects are
// not asked for their interface: one may be going, its interface with it.)
const char* missingInterface(QAccessibleEvent* event) {
    const bool value = readsAValue(event->type());
    if (!value && !readsAText(event->type())) return nullptr;
    QAccessibleInterface* accessible = event->accessibleInterface();
    if (!accessible) return "accessible interface";
    if (value) {
        // A combo box passes without a value interface.
        const bool read = accessible->valueInterface() || accessible->role() == QAccessible::ComboBox;
        return read ? nullptr : "value interface";
    }
    return accessible->textInterface() ? nullptr : "text interface";
}

std::string describe(QAccessibleEvent* event, const char* missing) {
    // valueToKey gives the enumerator's name, or null for an unknown value, hence the fallback.
    const char* type = QMetaEnum::fromType<QAccessible::Event>().valueToKey(event->type());
    std::string text = std::string(type ? type : "event") + " of ";
    if (const QObject* object = event->object()) {
        text += object->metaObject()->className();
        if (!object->objectName().isEmpty()) text += " " + object->objectName().toStdString();
    } else {
        text += "no object";
    }
    if (QAccessibleInterface* accessible = event->accessibleInterface()) {
        const char* role = QMetaEnum::fromType<QAccessible::Role>().valueToKey(accessible->role());
        text += std::string(" (") + (role ? role : "role") + ")";
    }
    return text + ": no " + missing;
}

}  // namespace

AccessibilityRecorder::AccessibilityRecorder() {
    recording = this;
    // recording is set before the handler is installed, so no event reaches the handler while the
    // pointer is still null.
    previous_ = QAccessible::installUpdateHandler(&AccessibilityRecorder::record);
    if (QPlatformAccessibility* accessibility = platformAccessibility()) {
        wasActive_ = accessibility->isActive();
        accessibility->setActive(true);
    }
}

AccessibilityRecorder::~AccessibilityRecorder() {
    // Restored before the handler is removed, mirroring the constructor's order in reverse.
    if (QPlatformAccessibility* accessibility = platformAccessibility()) accessibility->setActive(wasActive_);
    QAccessible::installUpdateHandler(previous_);
    recording = nullptr;
}

bool AccessibilityRecorder::heard(QAccessible::Event type, const QObject* object) const {
    return !of(object, type).empty();
}

bool AccessibilityRecorder::heard(QAccessible::Event type, const QObject* object,
                                  const QString& value) const {
    const std::vector<Event> found = of(object, type);
    // Compares as strings, so a recorded integer 5 matches the QString "5".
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

QStringList AccessibilityRecorder::textsOf(const QObject* object) const {
    QStringList texts;
    // Only TextUpdated events count; record stored their inserted text as the value.
    for (const Event& event : of(object, QAccessible::TextUpdated)) texts << event.value.toString();
    return texts;
}

void AccessibilityRecorder::record(QAccessibleEvent* event) {
    if (recording) {
        // Other event types keep an empty value.
        Event heard{event->type(), event->object(), {}};
        if (event->type() == QAccessible::ValueChanged) {
            heard.value = static_cast<QAccessibleValueChangeEvent*>(event)->value();
        } else if (event->type() == QAccessible::TextUpdated) {
            heard.value = static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        }
        recording->events_.push_back(heard);
        // Only value and text events are checked, so other events' interfaces are never requested.
        if (const char* missing = missingInterface(event)) {
            recording->withoutInterface_.push_back(describe(event, missing));
        }
    }
    // On, as Qt would hand it on without the recorder.
    const QAccessible::UpdateHandler previous = recording ? recording->previous_ : nullptr;
    if (previous) {
        previous(event);
    } else if (QPlatformAccessibility* accessibility = platformAccessibility()) {
        accessibility->notifyAccessibilityUpdate(event);
    }
}

}  // namespace qf::test
