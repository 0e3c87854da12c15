#pragma once

// Object specifiers evaluated against the application's object model: what a
// script names, from the application (the null descriptor) through its
// element "assets" to an asset's properties.
//
// Each level of a specifier is evaluated in its container, innermost first:
//   - a property ('prop' form) of an object, or of each object of a list;
//   - an element of the application by unique ID ('ID  ', through
//     QFApplication::indicesOfObjectsByEvaluatingObjectSpecifier), by
//     position ('indx': 1 the first, -1 the last) or every one of them ('indx'
//     with the ordinal 'all '), or by name ('name', the first so named).
// What cannot be evaluated is a failure with the number a reply carries:
//   noSuchObject    nothing has that ID or name, the container has no such
//                   property or element (a property's value has neither), or
//                   the specifier nests deeper than maximumDepth;
//   illegalIndex    no element at that position (0 included);
//   badKeyForm      a key form other than the four above (ranges, tests,
//                   relative positions, ordinals other than every);
//   coercionFailed  a specifier missing one of its fields, a container that
//                   is neither a specifier nor the application, a key of the
//                   wrong type.
// The descriptor is read, never changed; nothing is evaluated twice, so no
// specifier can make the evaluation loop. Plain C++; main thread (the model
// is the main thread's).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/scripting/qf_application.h"
#include "app/scripting/scripting_definition.h"
#include "platform/core/event_manager.h"

namespace qf {

// A scripting error as a reply carries it.
struct ScriptFailure {
    std::int32_t number = 0;
    std::string text;
    friend bool operator==(const ScriptFailure&, const ScriptFailure&) = default;
};

// One thing of the model a specifier names: the application or an asset, or
// a property of one of them.
struct ScriptingReference {
    std::shared_ptr<QFAsset> asset;                           // null: the application
    const scripting::PropertyDefinition* property = nullptr;  // null: the object itself
    friend bool operator==(const ScriptingReference&, const ScriptingReference&) = default;
};

// What a specifier names: one reference, or a list of them (every element,
// and the properties of every element).
struct ResolvedSpecifier {
    std::vector<ScriptingReference> references;
    bool isList = false;
};

using SpecifierResolution = std::variant<ResolvedSpecifier, ScriptFailure>;

// Specifiers nest at most this deep (the model itself is two levels deep).
inline constexpr std::size_t maximumSpecifierDepth = 16;

// specifier: an object specifier ('obj ') or the null descriptor (the
// application).
SpecifierResolution resolveObjectSpecifier(const QFApplication& application,
                                           const EventDescriptor& specifier);

}  // namespace qf
