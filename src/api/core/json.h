#pragma once

// JSON: the value every response body of the service becomes. A plain value
// (copied on assignment, no shared state; json_memory.h tells where its parts
// keep their memory) with the cases string, number
// (always a double), object, array, bool, null and invalid. Lookups never
// fail: every miss yields `invalid`, so a chain of subscripts and a typed
// accessor never stops half-way.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/core/bytes.h"
#include "api/core/chirp_error.h"
#include "api/core/expected.h"
#include "api/core/json_memory.h"

namespace qf {

class JSON;
struct JSONBuilder;

using JSONArray = std::vector<JSON, JSONAllocator<JSON>>;

// A JSON object: members kept sorted by key, each key once. Member order of
// the source text is not preserved.
class JSONObject {
public:
    using Member = std::pair<std::string, JSON>;
    using Members = std::vector<Member, JSONAllocator<Member>>;
    using const_iterator = Members::const_iterator;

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
    static JSONObject fromSortedMembers(Members members);

private:
    friend class JSON;
    friend struct JSONBuilder;
    Members members_;
};

class JSON {
public:
    using Array = JSONArray;
    using Object = JSONObject;

    enum class Kind { string, number, object, array, boolean, null, invalid };

    // Literals and construction from values.
    JSON() noexcept = default;
    JSON(std::nullptr_t) noexcept {}
    JSON(std::string text) : kind_(Kind::string) { payload_.text = makeText(std::move(text)); }
    JSON(std::string_view text) : JSON(std::string(text)) {}
    JSON(const char* text) : JSON(std::string(text)) {}
    // A character literal is a one-character text, as a string literal is.
    JSON(char character) : JSON(std::string(1, character)) {}
    // clang-format 14 takes JSON( after a template's line for a macro call.
    // clang-format off
    template <class T>
        requires(std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>)
    JSON(T number) noexcept : kind_(Kind::number) {
        payload_.number = static_cast<double>(number);
    }
    template <std::floating_point T>
    JSON(T number) noexcept : kind_(Kind::number) {
        payload_.number = static_cast<double>(number);
    }
    template <class T>
        requires(std::same_as<T, bool>)
    JSON(T flag) noexcept : kind_(Kind::boolean) {
        payload_.flag = flag;
    }
    // clang-format on
    JSON(Array elements) noexcept : kind_(Kind::array) {
        std::construct_at(&payload_.array, std::move(elements));
    }
    JSON(Object members) noexcept : kind_(Kind::object) {
        std::construct_at(&payload_.object, std::move(members));
    }
    // Lists and text-keyed maps of anything a JSON can be made from.
    template <class T>
        requires(std::constructible_from<JSON, const T&>)
    JSON(const std::vector<T>& elements) : JSON(Array(elements.begin(), elements.end())) {}
    template <class T>
        requires(std::constructible_from<JSON, const T&>)
    JSON(const std::map<std::string, T, std::less<>>& members) : JSON(objectFrom(members)) {}
    template <class T>
        requires(std::constructible_from<JSON, const T&>)
    JSON(const std::map<std::string, T>& members) : JSON(objectFrom(members)) {}

    // Copies are deep and take their storage from the heap; assignment
    // copies first and then moves the copy in (see json_memory.h). A value
    // moved from is null.
    JSON(const JSON& other);
    JSON(JSON&& other) noexcept { take(other); }
    JSON& operator=(const JSON& other) {
        if (this != &other) {
            *this = JSON(other);
        }
        return *this;
    }
    JSON& operator=(JSON&& other) noexcept {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~JSON() { release(); }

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

    Kind kind() const { return kind_; }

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
    JSON operator[](T index) && { return (*this)[index]; }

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
    const std::string* ifString() const { return kind_ == Kind::string ? payload_.text : nullptr; }
    const Array* ifArray() const { return kind_ == Kind::array ? &payload_.array : nullptr; }
    const Object* ifObject() const { return kind_ == Kind::object ? &payload_.object : nullptr; }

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
    friend struct JSONBuilder;

    template <class Map>
    static Object objectFrom(const Map& members) {
        Object::Members sorted;
        sorted.reserve(members.size());
        for (const auto& [key, value] : members) {
            sorted.emplace_back(key, JSON(value));
        }
        return Object::fromSortedMembers(std::move(sorted));
    }

    static const JSON& invalidValue();
    const JSON& element(std::int64_t index) const;
    void write(std::string& out, std::string_view indent, std::size_t level) const;

    struct Invalid {};
    explicit JSON(Invalid) noexcept : kind_(Kind::invalid) {}

    // Where the memory of a text or container payload lies (json_memory.h).
    enum class Storage : std::uint8_t {
        heap,
        arena,      // in a parsed value's arena: never given back on its own
        ownsArena,  // the outermost container of a parsed value: its storage is
                    // the arena's first allocation, and the arena goes with it
    };

    // Takes the payload of `other`, which becomes null. This value holds
    // nothing (a fresh value, or one just released).
    void take(JSON& other) noexcept {
        kind_ = other.kind_;
        storage_ = other.storage_;
        plain_ = other.plain_;
        switch (kind_) {
        case Kind::string: payload_.text = other.payload_.text; break;
        case Kind::number: payload_.number = other.payload_.number; break;
        case Kind::object:
            std::construct_at(&payload_.object, std::move(other.payload_.object));
            std::destroy_at(&other.payload_.object);  // emptied: holds nothing
            break;
        case Kind::array:
            std::construct_at(&payload_.array, std::move(other.payload_.array));
            std::destroy_at(&other.payload_.array);  // emptied: holds nothing
            break;
        case Kind::boolean: payload_.flag = other.payload_.flag; break;
        case Kind::null:
        case Kind::invalid: break;
        }
        other.kind_ = Kind::null;
        other.storage_ = Storage::heap;
        other.plain_ = false;
    }
    // Ends the payload's lifetime; the cases without memory of their own
    // need nothing, which keeps the destruction of large arrays of numbers
    // to a test per element.
    void release() noexcept {
        if (kind_ == Kind::string || kind_ == Kind::object || kind_ == Kind::array) {
            releaseMemory();
        }
    }
    void releaseMemory() noexcept;
    // A text in storage of JSONAllocator's.
    static std::string* makeText(std::string text);

    // The case's payload, alive as kind_ says. Texts are held by pointer so
    // that a value takes 32 bytes.
    union Payload {
        // Written out: with non-trivial members, "= default" would delete them.
        // NOLINTBEGIN(modernize-use-equals-default)
        Payload() noexcept {}
        ~Payload() {}
        // NOLINTEND(modernize-use-equals-default)
        Payload(const Payload&) = delete;
        Payload& operator=(const Payload&) = delete;
        std::string* text;
        double number;
        Object object;
        Array array;
        bool flag;
    };
    Payload payload_;
    Kind kind_ = Kind::null;
    Storage storage_ = Storage::heap;
    // An array in an arena whose elements are numbers, booleans, nulls and
    // such arrays: nothing in it holds memory of its own, so releasing it
    // needs no walk through it.
    bool plain_ = false;
};

inline std::size_t JSONObject::size() const { return members_.size(); }
inline bool JSONObject::empty() const { return members_.empty(); }
inline JSONObject::const_iterator JSONObject::begin() const { return members_.begin(); }
inline JSONObject::const_iterator JSONObject::end() const { return members_.end(); }

}  // namespace qf
