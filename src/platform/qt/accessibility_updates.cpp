/*
 * Sends each event to Qt first, then to the observer held in a function-local static, which
 * setAccessibilityObserver swaps out and returns.
 */
#include "platform/qt/accessibility_updates.h"

#include <QAccessible>

#include <utility>

namespace qf {
namespace {

AccessibilityObserver& installed() {
    static AccessibilityObserver observer;
    return observer;
}

}  // namespace

void updateAccessibility(QAccessibleEvent& event) {
    QAccessible::updateAccessibility(&event);
    if (installed()) installed()(event);
}

AccessibilityObserver setAccessibilityObserver(AccessibilityObserver observer) {
    return std::exchange(installed(), std::move(observer));
}

}  // namespace qf
