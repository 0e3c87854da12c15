/*
 * Records one-time events as a list of names in the user defaults under oneTimeEventsKey,
 * appending a name only when it is absent, and builds the install event's name from a version
 * string.
 */
#include "app/analytics.h"

#include <algorithm>

namespace qf {

std::string Analytics::installEventName(std::string_view shortVersion) {
    std::string version(shortVersion);
    std::replace(version.begin(), version.end(), '.', ',');
    return "quillframe-" + version + "-install";
}

Analytics::Analytics(std::shared_ptr<UserDefaults> defaults) : defaults_(std::move(defaults)) {}

bool Analytics::fireOneTimeEvent(const std::string& name) {
    // Without defaults, nothing is recorded.
    if (!defaults_) return false;
    PropertyValue::Array recorded = defaults_->arrayForKey(oneTimeEventsKey).value_or(PropertyValue::Array());
    if (std::find(recorded.begin(), recorded.end(), PropertyValue(name)) != recorded.end()) return false;
    recorded.emplace_back(name);
    defaults_->set(oneTimeEventsKey, std::move(recorded));
    return true;
}

}  // namespace qf
