#pragma once

// The application's scripting definition: the codes under which scripts reach
// its classes, the element "assets", the asset's properties, and the events it
// answers. docs/scripting.md documents the same table for scripts.
//
//   class application ('capp'): element "assets" of class asset ('QFas')
//   class asset ('QFas'), properties:
//     name            'pnam'  text                 read-only
//     uniqueID        'ID  '  text                 read-only
//     locationInfo    'QFli'  user-defined record  read-only
//     mediaFile       'QFmf'  file URL             read-only
//     descFile        'QFdf'  file URL             read-only
//     hasMedia        'QFhm'  Boolean              read-only
//     hasDescription  'QFhd'  Boolean              read-only
//     metadata        'QFmd'  user-defined record  read-write
//     dataOptions     'QFdo'  user-defined record  read-write
//     folderLocation  'QFfl'  file URL             read-only
//     mediaExtension  'QFme'  text                 read-only
//     descExtension   'QFde'  text                 read-only
//   The properties that name the asset's files are fixed when it is made:
//   the open road matches the rendered movie against them.
//
//   make ('core'/'crel'):  new ('kocl', a class), with properties ('prdt':
//                          name, metadata, dataOptions), at ('insh')
//   open ('aevt'/'odoc'):  a file URL or a list of them ('----')
//   get URL ('GURL'/'GURL'):  the URL as text ('----')
//   get ('core'/'getd'):   an object specifier ('----')
//   set ('core'/'setd'):   an object specifier ('----') to a value ('data')
//   count ('core'/'cnte'): in an object specifier ('----'), of a class ('kocl')
//   exists ('core'/'doex'): an object specifier ('----')

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/core/event_descriptor.h"

namespace qf::scripting {

inline constexpr FourCharCode applicationClass = fourCharCode("capp");
inline constexpr FourCharCode assetClass = fourCharCode("QFas");
inline constexpr std::string_view assetsKey = "assets";

// The asset properties, by code.
inline constexpr FourCharCode nameProperty = fourCharCode("pnam");
inline constexpr FourCharCode uniqueIDProperty = fourCharCode("ID  ");
inline constexpr FourCharCode locationInfoProperty = fourCharCode("QFli");
inline constexpr FourCharCode mediaFileProperty = fourCharCode("QFmf");
inline constexpr FourCharCode descFileProperty = fourCharCode("QFdf");
inline constexpr FourCharCode hasMediaProperty = fourCharCode("QFhm");
inline constexpr FourCharCode hasDescriptionProperty = fourCharCode("QFhd");
inline constexpr FourCharCode metadataProperty = fourCharCode("QFmd");
inline constexpr FourCharCode dataOptionsProperty = fourCharCode("QFdo");
inline constexpr FourCharCode folderLocationProperty = fourCharCode("QFfl");
inline constexpr FourCharCode mediaExtensionProperty = fourCharCode("QFme");
inline constexpr FourCharCode descExtensionProperty = fourCharCode("QFde");

// How a property's value travels. A file or text property that has no value
// (an asset without a description file) reads as missing value.
enum class ValueType {
    text,               // text
    boolean,            // a Boolean
    fileURL,            // a file URL
    userDefinedRecord,  // a record of user fields ('usrf': key, value, …), values as text
};

struct PropertyDefinition {
    FourCharCode code = 0;
    std::string_view name;
    ValueType type = ValueType::text;
    bool readOnly = true;
};

// clang-format off
inline constexpr PropertyDefinition assetProperties[] = {
    {nameProperty,           "name",           ValueType::text,              true},
    {uniqueIDProperty,       "uniqueID",       ValueType::text,              true},
    {locationInfoProperty,   "locationInfo",   ValueType::userDefinedRecord, true},
    {mediaFileProperty,      "mediaFile",      ValueType::fileURL,           true},
    {descFileProperty,       "descFile",       ValueType::fileURL,           true},
    {hasMediaProperty,       "hasMedia",       ValueType::boolean,           true},
    {hasDescriptionProperty, "hasDescription", ValueType::boolean,           true},
    {metadataProperty,       "metadata",       ValueType::userDefinedRecord, false},
    {dataOptionsProperty,    "dataOptions",    ValueType::userDefinedRecord, false},
    {folderLocationProperty, "folderLocation", ValueType::fileURL,           true},
    {mediaExtensionProperty, "mediaExtension", ValueType::text,              true},
    {descExtensionProperty,  "descExtension",  ValueType::text,              true},
};
// clang-format on

// What a property without a value reads as: the type code 'msng'.
inline constexpr FourCharCode missingValue = fourCharCode("msng");

namespace Event {
inline constexpr FourCharCode coreSuite = fourCharCode("core");
inline constexpr FourCharCode make = fourCharCode("crel");
inline constexpr FourCharCode getData = fourCharCode("getd");
inline constexpr FourCharCode setData = fourCharCode("setd");
inline constexpr FourCharCode count = fourCharCode("cnte");
inline constexpr FourCharCode exists = fourCharCode("doex");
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

// The count event's class of the elements to count.
inline constexpr FourCharCode countClassParameter = fourCharCode("kocl");

// The properties of objects of class; empty for a class that has none.
std::span<const PropertyDefinition> propertiesOf(FourCharCode objectClass);
// The property with code of objects of class; null when it has none.
const PropertyDefinition* propertyOf(FourCharCode objectClass, FourCharCode code);

// The class of the elements under key of a container of containerClass;
// nullopt when that class has no such element.
std::optional<FourCharCode> elementClass(FourCharCode containerClass, std::string_view key);
// The key under which a container of containerClass holds its elements of
// class elementClass; nullopt when it holds none.
std::optional<std::string_view> elementKey(FourCharCode containerClass, FourCharCode elementClass);

// The unique-ID specifier of the element uniqueID under key of a container of
// containerClass, which containerSpecifier names (none: the application).
std::optional<ObjectSpecifier> uniqueIDSpecifier(FourCharCode containerClass,
                                                 const std::optional<ObjectSpecifier>& containerSpecifier,
                                                 std::string_view key, const std::string& uniqueID);

}  // namespace qf::scripting
