#pragma once

// The one road of the application's accessibility events: each goes to Qt
// (QAccessible::updateAccessibility), which hands it to the platform's bridge
// for assistive technologies, and to the observer installed here. Qt drops
// every event while no assistive technology listens (on the offscreen
// platform, always); the observer sees them all, which is how tests hear what
// a screen reader would.
//
// Threads: GUI thread only.

#include <QAccessibleEvent>

#include <functional>

namespace qf {

void updateAccessibility(QAccessibleEvent& event);

using AccessibilityObserver = std::function<void(QAccessibleEvent& event)>;
// Installs observer (none removes it) and returns the one it replaces.
AccessibilityObserver setAccessibilityObserver(AccessibilityObserver observer);

}  // namespace qf
