#pragma once

// A property-list value: what user defaults hold and property-list files carry.
// A value is a string, integer, real (double), Boolean, data, date, array or
// dictionary. Integers and Booleans are distinct kinds, as in property lists.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace qf {

class PropertyValue {
public:
    using Data = std::vector<std::uint8_t>;
    using Date = std::chrono::system_clock::time_point;
    using Array = std::vector<PropertyValue>;
    using Dictionary = std::map<std::string, PropertyValue>;

    enum class Type { string, integer, real, boolean, data, date, array, dictionary };

    PropertyValue() : value_(std::string()) {}
    PropertyValue(std::string value) : value_(std::move(value)) {}
    PropertyValue(const char* value) : value_(std::string(value)) {}
    PropertyValue(bool value) : value_(value) {}
    template <class I>
        requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
    PropertyValue(I value) : value_(static_cast<std::int64_t>(value)) {}
    PropertyValue(double value) : value_(value) {}
    PropertyValue(Data value) : value_(std::move(value)) {}
    PropertyValue(Date value) : value_(value) {}
    PropertyValue(Array value) : value_(std::move(value)) {}
    PropertyValue(Dictionary value) : value_(std::move(value)) {}

    Type type() const { return static_cast<Type>(value_.index()); }

    // The payload of the value's own kind; empty (or nullptr) for any other.
    const std::string* string() const { return std::get_if<std::string>(&value_); }
    std::optional<std::int64_t> integer() const { return get<std::int64_t>(); }
    std::optional<double> real() const { return get<double>(); }
    std::optional<bool> boolean() const { return get<bool>(); }
    const Data* data() const { return std::get_if<Data>(&value_); }
    std::optional<Date> date() const { return get<Date>(); }
    const Array* array() const { return std::get_if<Array>(&value_); }
    const Dictionary* dictionary() const { return std::get_if<Dictionary>(&value_); }

    // The member of a dictionary under key; nullptr when this is no dictionary
    // or has no such member.
    const PropertyValue* find(const std::string& key) const;

    friend bool operator==(const PropertyValue&, const PropertyValue&) = default;

private:
    template <class T>
    std::optional<T> get() const {
        if (const T* value = std::get_if<T>(&value_)) {
            return *value;
        }
        return std::nullopt;
    }

    // Alternatives in the order of Type.
    std::variant<std::string, std::int64_t, double, bool, Data, Date, Array, Dictionary> value_;
};

}  // namespace qf
