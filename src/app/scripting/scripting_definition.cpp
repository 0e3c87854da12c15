#include "app/scripting/scripting_definition.h"

namespace qf::scripting {

std::optional<FourCharCode> elementClass(FourCharCode containerClass, std::string_view key) {
    if (containerClass == applicationClass && key == assetsKey) return assetClass;
    return std::nullopt;
}

std::optional<ObjectSpecifier> uniqueIDSpecifier(FourCharCode containerClass,
                                                 const std::optional<ObjectSpecifier>& containerSpecifier,
                                                 std::string_view key, const std::string& uniqueID) {
    const auto desiredClass = elementClass(containerClass, key);
    if (!desiredClass) return std::nullopt;
    return ObjectSpecifier{*desiredClass,
                           containerSpecifier ? containerSpecifier->descriptor() : EventDescriptor(),
                           ObjectSpecifier::uniqueIDForm, EventDescriptor::text(uniqueID)};
}

}  // namespace qf::scripting
