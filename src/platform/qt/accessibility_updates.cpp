#include "platform/qt/accessibility_updates.h"

#include <QAccessible>

#include <utility>

namespace qf {
namespace {

AccessibilityObserver& observer() {
    static AccessibilityObserver installed;
    return installed;
}

}  // namespace

void updateAccessibility(QAccessibleEvent& event) {
    QAccessible::updateAccessibility(&event);
    if (observer()) observer()(event);
}

AccessibilityObserver setAccessibilityObserver(AccessibilityObserver installed) {
    return std::exchange(observer(), std::move(installed));
}

}  // namespace qf
