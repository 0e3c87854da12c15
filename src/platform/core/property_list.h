#pragma once

// Reading and writing property lists (XML and binary in, XML out) as
// PropertyValue, through libplist.
//
// Dates travel as seconds since 2001-01-01; XML keeps whole seconds, binary
// keeps microseconds. Dates outside what a property list can hold (about the
// years 1933 to 2069) are clamped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/core/property_value.h"

namespace qf {

// Parses an XML or binary property list; nullopt when the bytes are neither.
std::optional<PropertyValue> parsePropertyList(std::span<const std::uint8_t> bytes);
std::optional<PropertyValue> parsePropertyList(std::string_view bytes);

// Reads and parses a whole file; nullopt when it cannot be read or parsed.
std::optional<PropertyValue> readPropertyList(const std::filesystem::path& file);

// The XML property-list text of a value.
std::string xmlPropertyList(const PropertyValue& value);

// The binary property-list bytes of a value.
std::string binaryPropertyList(const PropertyValue& value);

// Writes the XML form of value to file atomically (see atomic_file.h).
std::error_code writePropertyList(const std::filesystem::path& file, const PropertyValue& value,
                                  unsigned mode = 0644);

}  // namespace qf
