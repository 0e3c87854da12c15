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

// Parses an XML or binary property list; nullopt when the bytes are neither,
// or when they are larger than 16 MiB, nest deeper than 513 levels, expand
// (through shared binary containers) to more values than the list has bytes,
// or hold text that cannot be read as it stands (a key holding U+0000 in XML,
// a lone surrogate in UTF-16 or as an XML character reference, say). A binary
// dictionary entry whose key holds U+0000 is left out, with a line in the
// system log, and the rest read; binary text holding U+0000 is read whole,
// whether stored as ASCII or UTF-16.
std::optional<PropertyValue> parsePropertyList(std::span<const std::uint8_t> bytes);
std::optional<PropertyValue> parsePropertyList(std::string_view bytes);

// Reads and parses a whole file, a regular one of at most 16 MiB (read as
// readWholeFile reads, never waiting on a pipe or a device); nullopt when it
// cannot be read or parsed, with error saying why: readWholeFile's errors, or
// FileReadError::damaged when its bytes are no property list this reader
// takes (see readFailureOf for what each means). The log lines of entries
// left out name the file.
std::optional<PropertyValue> readPropertyList(const std::filesystem::path& file, std::error_code& error);
std::optional<PropertyValue> readPropertyList(const std::filesystem::path& file);

// The XML property-list text of a value; empty when the value cannot be
// written: nesting deeper than 513 levels, or a string or key holding what
// XML 1.0 cannot (see isXMLText: U+0000 and the other C0 control characters
// but tab, line feed and carriage return, U+FFFE, U+FFFF, bytes that are not
// UTF-8).
std::string xmlPropertyList(const PropertyValue& value);

// Whether a dictionary at the top of an XML property list can hold value
// under key: neither holds a string or key XML cannot hold, and value nests
// no deeper than the writer goes.
bool isWritableDictionaryEntry(const std::string& key, const PropertyValue& value);

// The binary property-list bytes of a value; empty when the value cannot be
// written: nesting deeper than 513 levels, or a string or key that holds
// U+0000 or is not UTF-8 (other control characters are written).
std::string binaryPropertyList(const PropertyValue& value);

// Writes the XML form of value to file atomically (see atomic_file.h);
// std::errc::invalid_argument, and the file untouched, when the value cannot
// be written.
std::error_code writePropertyList(const std::filesystem::path& file, const PropertyValue& value,
                                  unsigned mode = 0644);

}  // namespace qf
