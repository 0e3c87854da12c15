/*
 * Predicts what a property value should read back as after the XML or binary writer, and checks
 * that it does. expectedAfterWriting walks the value recursively and refuses the whole value when
 * any string or dictionary key fails writable. It rewrites each date through storedDate and passes
 * other leaves unchanged. checkRoundTrip writes the value in each format and requires the writer's
 * output to be empty exactly when that prediction is none. It then reads the output back and
 * compares it with sameProperty, allowing binary dates a microsecond of drift.
 */
#include "property_list_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "fuzz_support.h"
#include "platform/core/property_list.h"
#include "platform/core/utf8.h"

namespace qf::fuzz {
namespace {

using Date = PropertyValue::Date;

constexpr std::int64_t kReferenceDateOffset = 978307200;  // 2001-01-01 in Unix time

// Whether every character of UTF-8 text is one XML 1.0 allows (its Char
// production): tab, line feed, carriage return, U+0020 to U+D7FF, U+E000 to
// U+FFFD, and U+10000 on.
bool holdsOnlyXMLCharacters(const std::string& text) {
    // The only caller, writable, passes text that isValidUTF8 already accepted, so each lead
    // byte's length can be trusted and the continuation reads stay inside the string.
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The sequence length comes from the lead byte alone: below 0x80 one byte, below 0xE0 two,
        // below 0xF0 three, else four.
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // Masking with 0x7F shifted right by the length keeps the lead's payload bits; for "é" (C3
        // A9) that is 0xC3 & 0x1F = 3, and the loop then gives (3 << 6) | 0x29 = 0xE9.
        std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t i = 1; i < length; ++i) {
            point = (point << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3Fu);
        }
        const bool allowed = point == 0x9 || point == 0xA || point == 0xD ||
                             (point >= 0x20 && point <= 0xD7FF) || (point >= 0xE000 && point <= 0xFFFD) ||
                             point >= 0x10000;
        if (!allowed) {
            return false;
        }
        at += length;
    }
    return true;
}

// Whether a format holds the text: binary holds UTF-8 without U+0000, XML
// only UTF-8 of the characters XML 1.0 allows.
bool writable(const std::string& text, PropertyListFormat format) {
    // The NUL test is what refuses U+0000 in binary, which has no per-character test after it.
    if (!isValidUTF8(text) || text.find('\0') != std::string::npos) {
        return false;
    }
    return format == PropertyListFormat::binary || holdsOnlyXMLCharacters(text);
}

// A date as the writers store it: the whole seconds since 2001 within 32
// bits, and (binary only) the microseconds into that second.
Date storedDate(Date date, PropertyListFormat format) {
    using namespace std::chrono;
    // Measured from the reference instant, so a date before it gives a negative count.
    const auto sinceReference = duration_cast<microseconds>(date - Date(seconds(kReferenceDateOffset)));
    // floor rounds toward minus infinity, so a date 0.5 s before the reference gives whole = -1
    // and a positive fraction of 500000 microseconds; the clamp keeps whole within what 32 bits
    // hold.
    const auto whole = std::clamp<std::int64_t>(floor<seconds>(sinceReference).count(),
                                                std::numeric_limits<std::int32_t>::min(),
                                                std::numeric_limits<std::int32_t>::max());
    auto fraction = sinceReference - floor<seconds>(sinceReference);
    // XML keeps whole seconds only, so 0.5 s before the reference is expected back as 1 s before
    // it; binary keeps the fraction, except in the case below, where the same date is expected
    // back as 0.5 s after.
    if (format == PropertyListFormat::xml) {
        fraction = microseconds(0);
    } else if (whole == -1 && fraction > microseconds(0)) {
        // libplist 2.2 loses the sign of a binary date within the second
        // before 2001: it reads as the same distance after.
        return Date(seconds(kReferenceDateOffset)) + (seconds(1) - fraction);
    }
    return Date(seconds(kReferenceDateOffset + whole)) + fraction;
}

}  // namespace

// Types are compared first, so each accessor used on b below is only reached when b holds the same
// kind as a.
bool sameProperty(const PropertyValue& a, const PropertyValue& b, std::chrono::microseconds dateTolerance) {
    if (a.type() != b.type()) {
        return false;
    }
    if (a.real()) {
        // Plain == makes a NaN unequal to itself, which would fail every round trip of one.
        return *a.real() == *b.real() || (std::isnan(*a.real()) && std::isnan(*b.real()));
    }
    if (a.date()) {
        const auto difference = *a.date() - *b.date();
        // Both signs are tested so the tolerance holds in either direction; with a tolerance of 1
        // microsecond, dates 1 apart match and dates 2 apart do not.
        return difference <= dateTolerance && -difference <= dateTolerance;
    }
    auto same = [&](const PropertyValue& x, const PropertyValue& y) {
        return sameProperty(x, y, dateTolerance);
    };
    if (const auto* items = a.array()) {
        const auto* others = b.array();
        // Sizes are compared first because three-iterator std::equal reads as many elements from
        // others as items holds.
        return items->size() == others->size() &&
               std::equal(items->begin(), items->end(), others->begin(), same);
    }
    if (const auto* members = a.dictionary()) {
        const auto* others = b.dictionary();
        return members->size() == others->size() &&
               std::equal(members->begin(), members->end(), others->begin(),
                          [&](const auto& x, const auto& y) {
                              // Members are paired in iteration order, so both dictionaries must
                              // list the same keys at the same positions.
                              return x.first == y.first && same(x.second, y.second);
                          });
    }
    return a == b;
}

std::optional<PropertyValue> expectedAfterWriting(const PropertyValue& value, PropertyListFormat format) {
    switch (value.type()) {
    case PropertyValue::Type::string:
        // A refused string yields none, and the container cases below pass that up, so one
        // unwritable string anywhere refuses the whole value.
        return writable(*value.string(), format) ? std::optional<PropertyValue>(value) : std::nullopt;
    case PropertyValue::Type::date: return PropertyValue(storedDate(*value.date(), format));
    case PropertyValue::Type::array: {
        PropertyValue::Array items;
        for (const auto& item : *value.array()) {
            auto expected = expectedAfterWriting(item, format);
            if (!expected) {
                return std::nullopt;
            }
            items.push_back(std::move(*expected));
        }
        return PropertyValue(std::move(items));
    }
    case PropertyValue::Type::dictionary: {
        PropertyValue::Dictionary members;
        for (const auto& [key, member] : *value.dictionary()) {
            auto expected = expectedAfterWriting(member, format);
            // A key is text too and must pass the same test as a string value.
            if (!expected || !writable(key, format)) {
                return std::nullopt;
            }
            members.emplace(key, std::move(*expected));
        }
        return PropertyValue(std::move(members));
    }
    // Integers, reals, booleans and data are expected back unchanged.
    default: return value;
    }
}

void checkRoundTrip(const PropertyValue& value) {
    for (const auto format : {PropertyListFormat::xml, PropertyListFormat::binary}) {
        const std::string written =
            format == PropertyListFormat::xml ? xmlPropertyList(value) : binaryPropertyList(value);
        const auto expected = expectedAfterWriting(value, format);
        // The writer returns nothing when it refuses; this fails both when it refuses a writable
        // value and when it writes one it should have refused.
        check(written.empty() == !expected.has_value(), "the writer refuses exactly the text it cannot hold");
        if (!expected) {
            continue;
        }
        const auto read = parsePropertyList(written);
        check(read.has_value(), "what the writer wrote reads back");
        // XML dates were cut to whole seconds by storedDate and must match exactly; binary ones
        // may drift by a microsecond.
        const auto tolerance = std::chrono::microseconds(format == PropertyListFormat::binary ? 1 : 0);
        check(sameProperty(*read, *expected, tolerance),
              "what the writer wrote reads back as the value written");
    }
}

}  // namespace qf::fuzz
