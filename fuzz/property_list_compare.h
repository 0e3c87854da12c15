#pragma once

// What a property value should read back as after a trip through a writer,
// for the property-list fuzz targets.

#include <chrono>
#include <optional>
#include <string>

#include "platform/core/property_value.h"

namespace qf::fuzz {

enum class PropertyListFormat { xml, binary };

// Equality that takes NaN as equal to NaN and lets dates differ by up to
// `dateTolerance`.
bool sameProperty(const PropertyValue& a, const PropertyValue& b,
                  std::chrono::microseconds dateTolerance = std::chrono::microseconds(0));

// The value `value` reads back as once written in `format`: dates clamped to
// what a property list holds, and in XML to whole seconds (binary holds them
// as a double of seconds, which libplist reads back to within a microsecond).
// None when the writer must refuse it (text holding U+0000 or that is not
// UTF-8; in XML, also text holding another character XML 1.0 cannot hold).
std::optional<PropertyValue> expectedAfterWriting(const PropertyValue& value, PropertyListFormat format);

// Writes, reads back and compares, in both formats; stops the run when the
// writer refuses what it should write or writes what it should refuse, or
// when the value does not read back as expected.
void checkRoundTrip(const PropertyValue& value);

}  // namespace qf::fuzz
