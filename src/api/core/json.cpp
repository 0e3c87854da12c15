/*
 * Implements JSON and JSONObject. An object keeps its members in a vector sorted by key, so
 * lookup, insertion and removal all binary-search with lessByKey. A JSON value holds one payload
 * in a union tagged by kind_, with texts held by pointer in JSONAllocator storage; copying,
 * destruction and equality all switch on that tag. Parsed values may keep their parts in a
 * JSONArena, and releaseMemory avoids giving that storage back piece by piece. A lookup that
 * misses returns one shared invalid value instead of failing.
 */
#include "api/core/json.h"

#include <algorithm>
#include <cmath>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qf {
namespace {

// True when every byte is below 0x80; an empty text counts as ASCII.
bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Unicode canonical equivalence: equal after canonical decomposition.
bool canonicallyEqual(std::string_view a, std::string_view b) {
    // Fast paths: identical bytes are equal, and two differing ASCII texts cannot be canonically
    // equivalent, because NFD leaves ASCII unchanged.
    if (a == b) {
        return true;
    }
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    // If ICU cannot provide the NFD normalizer, differing texts compare unequal instead of raising
    // an error.
    if (U_FAILURE(status) || nfd == nullptr) {
        return false;
    }
    const auto toUnicode = [](std::string_view text) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    };
    const icu::UnicodeString left = nfd->normalize(toUnicode(a), status);
    const icu::UnicodeString right = nfd->normalize(toUnicode(b), status);
    // Both normalize calls share status, so a failure in either one makes the texts unequal.
    return U_SUCCESS(status) && left == right;
}

// A heterogeneous comparator for lower_bound, so a string_view key can be searched without
// building a std::string.
bool lessByKey(const JSONObject::Member& member, std::string_view key) { return member.first < key; }

}  // namespace

// ---- JSONObject

JSONObject::JSONObject(std::initializer_list<Member> members) {
    members_.reserve(members.size());
    for (const Member& member : members) {
        // Going through insertOrAssign keeps the vector sorted and lets a repeated key overwrite:
        // {"b",1},{"a",2},{"b",3} yields a=2 and b=3.
        insertOrAssign(member.first, member.second);
    }
}

const JSON* JSONObject::find(std::string_view key) const {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, lessByKey);
    return it != members_.end() && it->first == key ? &it->second : nullptr;
}

void JSONObject::insertOrAssign(std::string key, JSON value) {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, lessByKey);
    if (it != members_.end() && it->first == key) {
        it->second = std::move(value);
    } else {
        members_.emplace(it, std::move(key), std::move(value));
    }
}

bool JSONObject::erase(std::string_view key) {
    const auto it = std::lower_bound(members_.begin(), members_.end(), key, lessByKey);
    if (it == members_.end() || it->first != key) {
        return false;
    }
    members_.erase(it);
    return true;
}

bool operator==(const JSONObject& a, const JSONObject& b) {
    // Because members are sorted with unique keys, equal objects list them in the same order, so a
    // pairwise walk is enough.
    return a.members_.size() == b.members_.size() &&
           std::equal(a.members_.begin(), a.members_.end(), b.members_.begin(),
                      [](const JSONObject::Member& x, const JSONObject::Member& y) {
                          return x.first == y.first && x.second == y.second;
                      });
}

JSONObject JSONObject::fromSortedMembers(Members members) {
    JSONObject object;
    // Nothing here sorts or checks for duplicates; unsorted input would make the binary searches
    // in find and insertOrAssign miss keys.
    object.members_ = std::move(members);
    return object;
}

// ---- JSON

static_assert(sizeof(JSON) <= 32,
              "a JSON value stays small: parsed arrays of numbers are written at memory speed");

// Only kind_ is copied, so storage_ and plain_ keep their defaults (heap, false), and the copy
// does not point into the source's arena.
JSON::JSON(const JSON& other) : kind_(other.kind_) {
    switch (kind_) {
    case Kind::string: payload_.text = makeText(std::string(*other.payload_.text)); return;
    case Kind::number: payload_.number = other.payload_.number; return;
    case Kind::object: std::construct_at(&payload_.object, other.payload_.object); return;
    case Kind::array: std::construct_at(&payload_.array, other.payload_.array); return;
    case Kind::boolean: payload_.flag = other.payload_.flag; return;
    case Kind::null:
    case Kind::invalid: return;
    }
}

std::string* JSON::makeText(std::string text) {
    std::string* storage = JSONAllocator<std::string>().allocate(1);
    return std::construct_at(storage, std::move(text));
}

void JSON::releaseMemory() noexcept {
    // A part in an arena leaves its storage there: only what holds memory of
    // its own (a long text's bytes) is destroyed, and a container's own
    // destructor is not run, since it would give the storage back.
    const bool inArena = storage_ != Storage::heap;
    const void* arenaStorage = nullptr;
    switch (kind_) {
    case Kind::string:
        std::destroy_at(payload_.text);
        if (!inArena) {
            JSONAllocator<std::string>().deallocate(payload_.text, 1);
        }
        break;
    case Kind::object:
        if (!inArena) {
            std::destroy_at(&payload_.object);
            break;
        }
        std::destroy(payload_.object.members_.begin(), payload_.object.members_.end());
        arenaStorage = payload_.object.members_.data();
        break;
    case Kind::array:
        if (!inArena) {
            std::destroy_at(&payload_.array);
            break;
        }
        if (!plain_) {
            std::destroy(payload_.array.begin(), payload_.array.end());
        }
        arenaStorage = payload_.array.data();
        break;
    case Kind::number:
    case Kind::boolean:
    case Kind::null:
    case Kind::invalid: break;
    }
    if (storage_ == Storage::ownsArena) {
        // The outermost container's buffer sits right after its JSONArena header in the first
        // block, so of() recovers the arena from that pointer and release frees every block.
        JSONArena::of(arenaStorage).release();
    }
}

const JSON& JSON::invalidValue() {
    // One invalid value, built on first use, that every missed lookup returns by reference.
    static const JSON value = JSON::invalid();
    return value;
}

const JSON& JSON::operator[](std::string_view key) const& {
    if (const Object* members = ifObject()) {
        if (const JSON* found = members->find(key)) {
            return *found;
        }
    }
    return invalidValue();
}

const JSON& JSON::element(std::int64_t index) const {
    if (const Array* elements = ifArray()) {
        // Negative indices and indices at or past size() both fall through to invalid; the
        // unsigned comparison only runs once index is known to be non-negative.
        if (index >= 0 && static_cast<std::uint64_t>(index) < elements->size()) {
            return (*elements)[static_cast<std::size_t>(index)];
        }
    }
    return invalidValue();
}

std::optional<std::string> JSON::string() const {
    if (const std::string* text = ifString()) {
        return *text;
    }
    return std::nullopt;
}

std::optional<std::int64_t> JSON::integer() const {
    if (kind_ != Kind::number || !std::isfinite(payload_.number)) {
        return std::nullopt;
    }
    // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2, while 1e19 fails the range check
    // below.
    const double truncated = std::trunc(payload_.number);
    // [-2^63, 2^63): both bounds are exact doubles.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
}

std::optional<double> JSON::doubleValue() const {
    if (kind_ == Kind::number) {
        return payload_.number;
    }
    return std::nullopt;
}

std::optional<bool> JSON::boolValue() const {
    if (kind_ == Kind::boolean) {
        return payload_.flag;
    }
    return std::nullopt;
}

std::optional<JSON::Array> JSON::array() const {
    if (const Array* elements = ifArray()) {
        return *elements;
    }
    return std::nullopt;
}

std::optional<JSON::Object> JSON::object() const {
    if (const Object* members = ifObject()) {
        return *members;
    }
    return std::nullopt;
}

bool operator==(const JSON& a, const JSON& b) {
    if (a.kind_ != b.kind_) {
        return false;
    }
    switch (a.kind_) {
    case JSON::Kind::string: return canonicallyEqual(*a.payload_.text, *b.payload_.text);
    // Numbers compare as doubles, so NaN never equals itself and 0.0 equals -0.0.
    case JSON::Kind::number: return a.payload_.number == b.payload_.number;
    case JSON::Kind::object: return a.payload_.object == b.payload_.object;
    case JSON::Kind::array: return a.payload_.array == b.payload_.array;
    case JSON::Kind::boolean: return a.payload_.flag == b.payload_.flag;
    case JSON::Kind::null: return true;
    case JSON::Kind::invalid: return false;
    }
    return false;
}

}  // namespace qf
