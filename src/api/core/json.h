#pragma once

// JSON: the value every response body of the service becomes. A plain value
// (copied on assignment, no shared state) with the cases string, number
// (always a double), object, array, bool, null and invalid. Lookups never
// fail: every miss yields `invalid`, so a chain of subscripts and a typed
// accessor never stops half-way.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "api/core/bytes.h"
#include "api/core/chirp_error.h"
#include "api/core/expected.h"

namespace qf {

class JSON;

using JSONArray = std::vector<JSON>;

// A JSON object: members kept sorted by key, each key once. Member order of
// the source text is not preserved.
class JSONObject {
public:
    using Member = std::pair<std::string, JSON>;
    using const_iterator = std::vector<Member>::const_iterator;

    JSONObject() = default;
    // Members in order; a repeated key keeps the later value.
    JSONObject(std::initializer_list<Member> members);

    // The value under `key`, or null.
    const JSON* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    void insertOrAssign(std::string key, JSON value);
    bool erase(std::string_view key);

    std::size_t size() const;
    bool empty() const;
    const_iterator begin() const;
    const_iterator end() const;

    friend bool operator==(const JSONObject& a, const JSONObject& b);

    // Takes members that are already sorted by key with no key twice.
    static JSONObject fromSortedMembers(std::vector<Member> members);

private:
    std::vector<Member> members_;
};

class JSON {
public:
    using Array = JSONArray;
    using Object = JSONObject;

    enum class Kind { string, number, object, array, boolean, null, invalid };

    // Literals and construction from values.
    JSON() : value_(Null{}) {}
    JSON(std::nullptr_t) : value_(Null{}) {}
    JSON(std::string text) : value_(std::move(text)) {}
    JSON(std::string_view text) : value_(std::string(text)) {}
    JSON(const char* text) : value_(std::string(text)) {}
    // A character literal is a one-character text, as a string literal is.
    JSON(char character) : value_(std::string(1, character)) {}
    template <class T>
        requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
    JSON(T number) : value_(static_cast<double>(number)) {}
    template <std::floating_point T>
    JSON(T number) : value_(static_cast<double>(number)) {}
    template <class T>
        requires(std::same_as<T, bool>)
    JSON(T flag) : value_(flag) {}
    JSON(Array elements) : value_(std::move(elements)) {}
    JSON(Object members) : value_(std::move(members)) {}
    // Lists and text-keyed maps of anything a JSON can be made from.
    template <class T>
        requires(std::constructible_from<JSON, const T&> && !std::same_as<T, JSON>)
    JSON(const std::vector<T>& elements) : value_(Array(elements.begin(), elements.end())) {}
    template <class T>
        requires(std::constructible_from<JSON, const T&>)
    JSON(const std::map<std::string, T, std::less<>>& members) : value_(objectFrom(members)) {}
    template <class T>
        requires(std::constructible_from<JSON, const T&>)
    JSON(const std::map<std::string, T>& members) : value_(objectFrom(members)) {}

    static JSON null() { return JSON(); }
    static JSON invalid() { return JSON(Invalid{}); }

    // Reads a response body. Only an object or an array may stand at the top
    // (after white space and an optional UTF-8 byte-order mark); every number
    // becomes a double; a later duplicate key wins; nesting deeper than
    // kMaxDepth is an error. Fails with kind jsonParseError.
    static Expected<JSON, ChirpError> parse(std::string_view data);
    static Expected<JSON, ChirpError> parse(ByteView data);
    // The same reading, but a failure gives `invalid` instead of an error.
    static JSON fromData(std::string_view data);
    static JSON fromData(ByteView data);

    static constexpr std::size_t kMaxDepth = 512;

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // The member under `key` of an object; `invalid` otherwise. On a
    // temporary the result is a value of its own, so that it cannot dangle.
    const JSON& operator[](std::string_view key) const&;
    const JSON& operator[](const char* key) const& { return (*this)[std::string_view(key)]; }
    const JSON& operator[](const std::string& key) const& { return (*this)[std::string_view(key)]; }
    JSON operator[](std::string_view key) && { return (*this)[key]; }
    JSON operator[](const char* key) && { return (*this)[std::string_view(key)]; }
    JSON operator[](const std::string& key) && { return (*this)[std::string_view(key)]; }
    // The element at `index` of an array; `invalid` otherwise (negative
    // indices included).
    template <class T>
        requires(std::integral<T> && !std::same_as<T, bool>)
    const JSON& operator[](T index) const& {
        if constexpr (std::is_signed_v<T>) {
            return element(static_cast<std::int64_t>(index));
        } else {
            return index > static_cast<std::uint64_t>(INT64_MAX) ? invalidValue()
                                                                 : element(static_cast<std::int64_t>(index));
        }
    }
    template <class T>
        requires(std::integral<T> && !std::same_as<T, bool>)
    JSON operator[](T index) && {
        return (*this)[index];
    }

    // Typed accessors: present only for their own case.
    std::optional<std::string> string() const;
    // The number truncated toward zero; absent when it is not finite or lies
    // outside the signed 64-bit range.
    std::optional<std::int64_t> integer() const;
    std::optional<double> doubleValue() const;
    std::optional<bool> boolValue() const;
    std::optional<Array> array() const;
    std::optional<Object> object() const;

    // The same without copying: null for every other case.
    const std::string* ifString() const { return std::get_if<std::string>(&value_); }
    const Array* ifArray() const { return std::get_if<Array>(&value_); }
    const Object* ifObject() const { return std::get_if<Object>(&value_); }

    // Same case and equal payloads. Numbers compare as doubles (NaN equals
    // nothing); texts compare by canonical equivalence; `invalid` equals
    // nothing, not even `invalid`.
    friend bool operator==(const JSON& a, const JSON& b);

    // Indented text: `indent` repeated `level` times before a closing bracket,
    // two spaces more before each element. Strings are printed as held,
    // without escapes; numbers as printf's %.15g in the POSIX locale, with
    // ".0" added to integral values; `invalid` as the empty text.
    std::string stringify(std::string_view indent = "  ", std::size_t level = 0) const;
    // stringify("  ", 0).
    std::string description() const { return stringify(); }

private:
    template <class Map>
    static Object objectFrom(const Map& members) {
        std::vector<Object::Member> sorted;
        sorted.reserve(members.size());
        for (const auto& [key, value] : members) {
            sorted.emplace_back(key, JSON(value));
        }
        return Object::fromSortedMembers(std::move(sorted));
    }

    static const JSON& invalidValue();
    const JSON& element(std::int64_t index) const;
    void write(std::string& out, std::string_view indent, std::size_t level) const;

    struct Null {};
    struct Invalid {};
    explicit JSON(Invalid) : value_(Invalid{}) {}

    // In the order of Kind.
    std::variant<std::string, double, Object, Array, bool, Null, Invalid> value_;
};

inline std::size_t JSONObject::size() const { return members_.size(); }
inline bool JSONObject::empty() const { return members_.empty(); }
inline JSONObject::const_iterator JSONObject::begin() const { return members_.begin(); }
inline JSONObject::const_iterator JSONObject::end() const { return members_.end(); }

}  // namespace qf
