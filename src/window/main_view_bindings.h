#pragma once

// The one place where a main window's controls are bound to its
// controller's observable state (and the tweet text back to it). The
// subscriptions end the bindings when they are destroyed.

#include <vector>

#include "platform/core/observable.h"

namespace qf {

class MainViewController;

std::vector<Subscription> bindMainView(MainViewController& controller);

}  // namespace qf
