#pragma once

// The plain values that scripting works with once descriptors are converted:
// a string, a Boolean, an integer of its own width, a double, an array, a
// string-keyed dictionary, a URL, or raw data with the four-character type it
// came from. Each has a one-line description for logs and for the conversions
// that turn any other value into text.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/event_descriptor.h"

namespace qf {

class ScriptValue {
public:
    using Array = std::vector<ScriptValue>;
    using Dictionary = std::map<std::string, ScriptValue>;
    using Integer = EventDescriptor::Integer;

    struct URL {
        std::string text;
        friend bool operator==(const URL&, const URL&) = default;
    };
    struct Data {
        FourCharCode type = DescType::null;
        EventDescriptor::Bytes bytes;
        friend bool operator==(const Data&, const Data&) = default;
    };

    enum class Kind { string, boolean, integer, real, array, dictionary, url, data };

    ScriptValue() : value_(std::string()) {}
    ScriptValue(std::string value) : value_(std::move(value)) {}
    ScriptValue(const char* value) : value_(std::string(value)) {}
    ScriptValue(bool value) : value_(value) {}
    ScriptValue(Integer value) : value_(value) {}
    ScriptValue(double value) : value_(value) {}
    ScriptValue(Array value) : value_(std::move(value)) {}
    ScriptValue(Dictionary value) : value_(std::move(value)) {}
    ScriptValue(URL value) : value_(std::move(value)) {}
    ScriptValue(Data value) : value_(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // The payload of the value's own kind; empty (or nullptr) for any other.
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    std::optional<bool> boolean() const;
    std::optional<Integer> integer() const;
    std::optional<double> real() const;
    const Array* array() const { return std::get_if<Array>(&value_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }
    const URL* url() const { return std::get_if<URL>(&value_); }
    const Data* data() const { return std::get_if<Data>(&value_); }

    // One line: a string as it is; numbers in decimal (Booleans "true" or
    // "false"); a URL as its text; data as "<" hexadecimal bytes ">"; an
    // array as "(a, b)" and a dictionary as "{key = value; }", with strings
    // inside them quoted when they hold anything but letters, digits and "_".
    std::string description() const;

    friend bool operator==(const ScriptValue&, const ScriptValue&) = default;

private:
    std::variant<std::string, bool, Integer, double, Array, Dictionary, URL, Data> value_;
};

// The integer's value widened to 64 bits, signed or unsigned as it is.
std::string integerDescription(const ScriptValue::Integer& value);

}  // namespace qf
