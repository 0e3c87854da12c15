/*
 * Answers lookups against the scripting tables: the properties of a class found by code, and the
 * container-to-element relation, which then builds unique-ID specifiers. Every lookup is a linear
 * scan over small constexpr arrays. Adding an element means adding a row to elements, and adding a
 * class's properties means adding a branch in propertiesOf.
 */
#include "app/scripting/scripting_definition.h"

#include <algorithm>

namespace qf::scripting {
namespace {

struct ElementDefinition {
    FourCharCode containerClass;
    FourCharCode elementClass;
    std::string_view key;
};

// elementClass and elementKey both scan this table, and the first matching row wins.
constexpr ElementDefinition elements[] = {{applicationClass, assetClass, assetsKey}};

}  // namespace

// Any other class, the application included, gets an empty span, so propertyOf gives null for it.
std::span<const PropertyDefinition> propertiesOf(FourCharCode objectClass) {
    if (objectClass == assetClass) return assetProperties;
    return {};
}

const PropertyDefinition* propertyOf(FourCharCode objectClass, FourCharCode code) {
    const auto properties = propertiesOf(objectClass);
    const auto found = std::find_if(properties.begin(), properties.end(),
                                    [code](const PropertyDefinition& p) { return p.code == code; });
    // When two rows share a code, the first one is returned.
    return found != properties.end() ? &*found : nullptr;
}

std::optional<FourCharCode> elementClass(FourCharCode containerClass, std::string_view key) {
    for (const ElementDefinition& element : elements) {
        if (element.containerClass == containerClass && element.key == key) return element.elementClass;
    }
    return std::nullopt;
}

std::optional<std::string_view> elementKey(FourCharCode containerClass, FourCharCode elementClass) {
    for (const ElementDefinition& element : elements) {
        if (element.containerClass == containerClass && element.elementClass == elementClass)
            return element.key;
    }
    return std::nullopt;
}

std::optional<ObjectSpecifier> uniqueIDSpecifier(FourCharCode containerClass,
                                                 const std::optional<ObjectSpecifier>& containerSpecifier,
                                                 std::string_view key, const std::string& uniqueID) {
    const auto desiredClass = elementClass(containerClass, key);
    // A pair missing from the table gives no specifier, e.g. class 'capp' with key "asset".
    if (!desiredClass) return std::nullopt;
    // The element class comes from the table. An absent container specifier becomes an empty
    // descriptor.
    return ObjectSpecifier{*desiredClass,
                           containerSpecifier ? containerSpecifier->descriptor() : EventDescriptor(),
                           ObjectSpecifier::uniqueIDForm, EventDescriptor::text(uniqueID)};
}

}  // namespace qf::scripting
