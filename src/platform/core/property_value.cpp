/*
 * Looks up a key in the value's own dictionary, returning a pointer into that map, or nullptr.
 */
#include "platform/core/property_value.h"

namespace qf {

const PropertyValue* PropertyValue::find(const std::string& key) const {
    const Dictionary* members = dictionary();
    if (members == nullptr) {
        return nullptr;
    }
    auto it = members->find(key);
    return it == members->end() ? nullptr : &it->second;
}

}  // namespace qf
