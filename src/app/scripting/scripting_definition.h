#pragma once

// The application's scripting definition: the codes under which scripts reach
// its classes, the element "assets", the asset properties the make command
// takes, and the events it answers.
//
//   class application ('capp'), element "assets" of class asset ('QFas')
//   asset properties:  name ('pnam', text), metadata ('QFmd', record),
//                      dataOptions ('QFdo', record)
//   make ('core'/'crel'):  new ('kocl', a class), with properties ('prdt'),
//                          at ('insh')
//   open ('aevt'/'odoc'):  a file URL or a list of them ('----')
//   get URL ('GURL'/'GURL'):  the URL as text ('----')

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/event_descriptor.h"

namespace qf::scripting {

inline constexpr FourCharCode applicationClass = fourCharCode("capp");
inline constexpr FourCharCode assetClass = fourCharCode("QFas");
inline constexpr std::string_view assetsKey = "assets";

// The asset properties a make command sets, by code and by key.
inline constexpr FourCharCode nameProperty = fourCharCode("pnam");
inline constexpr FourCharCode metadataProperty = fourCharCode("QFmd");
inline constexpr FourCharCode dataOptionsProperty = fourCharCode("QFdo");

namespace Event {
inline constexpr FourCharCode coreSuite = fourCharCode("core");
inline constexpr FourCharCode make = fourCharCode("crel");
inline constexpr FourCharCode requiredSuite = fourCharCode("aevt");
inline constexpr FourCharCode openDocuments = fourCharCode("odoc");
inline constexpr FourCharCode internetSuite = fourCharCode("GURL");
inline constexpr FourCharCode getURL = fourCharCode("GURL");
}  // namespace Event

// The make command's parameters and the names of its evaluated arguments.
namespace MakeParameter {
inline constexpr FourCharCode objectClass = fourCharCode("kocl");
inline constexpr FourCharCode properties = fourCharCode("prdt");
inline constexpr FourCharCode location = fourCharCode("insh");
}  // namespace MakeParameter
inline constexpr const char* objectClassArgument = "ObjectClass";
inline constexpr const char* keyDictionaryArgument = "KeyDictionary";

// The class of the elements under key of a container of containerClass;
// nullopt when that class has no such element.
std::optional<FourCharCode> elementClass(FourCharCode containerClass, std::string_view key);

// The unique-ID specifier of the element uniqueID under key of a container of
// containerClass, which containerSpecifier names (none: the application).
std::optional<ObjectSpecifier> uniqueIDSpecifier(FourCharCode containerClass,
                                                 const std::optional<ObjectSpecifier>& containerSpecifier,
                                                 std::string_view key, const std::string& uniqueID);

}  // namespace qf::scripting
