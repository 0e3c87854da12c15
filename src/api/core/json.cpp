#include "api/core/json.h"

#include <algorithm>
#include <cmath>

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace qf {
namespace {

bool isASCII(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Unicode canonical equivalence: equal after canonical decomposition.
bool canonicallyEqual(std::string_view a, std::string_view b) {
    if (a == b) {
        return true;
    }
    if (isASCII(a) && isASCII(b)) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status) || nfd == nullptr) {
        return false;
    }
    const auto toUnicode = [](std::string_view text) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    };
    const icu::UnicodeString left = nfd->normalize(toUnicode(a), status);
    const icu::UnicodeString right = nfd->normalize(toUnicode(b), status);
    return U_SUCCESS(status) && left == right;
}

bool lessByKey(const JSONObject::Member& member, std::string_view key) { return member.first < key; }

}  // namespace

// ---- JSONObject

JSONObject::JSONObject(std::initializer_list<Member> members) {
    members_.reserve(members.size());
    for (const Member& member : members) {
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
    return a.members_.size() == b.members_.size() &&
           std::equal(a.members_.begin(), a.members_.end(), b.members_.begin(),
                      [](const JSONObject::Member& x, const JSONObject::Member& y) {
                          return x.first == y.first && x.second == y.second;
                      });
}

JSONObject JSONObject::fromSortedMembers(std::vector<Member> members) {
    JSONObject object;
    object.members_ = std::move(members);
    return object;
}

// ---- JSON

const JSON& JSON::invalidValue() {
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
    const double* number = std::get_if<double>(&value_);
    if (number == nullptr || !std::isfinite(*number)) {
        return std::nullopt;
    }
    const double truncated = std::trunc(*number);
    // [-2^63, 2^63): both bounds are exact doubles.
    if (truncated < -9223372036854775808.0 || truncated >= 9223372036854775808.0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(truncated);
}

std::optional<double> JSON::doubleValue() const {
    if (const double* number = std::get_if<double>(&value_)) {
        return *number;
    }
    return std::nullopt;
}

std::optional<bool> JSON::boolValue() const {
    if (const bool* flag = std::get_if<bool>(&value_)) {
        return *flag;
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
    if (a.value_.index() != b.value_.index()) {
        return false;
    }
    switch (a.kind()) {
    case JSON::Kind::string:
        return canonicallyEqual(std::get<std::string>(a.value_), std::get<std::string>(b.value_));
    case JSON::Kind::number:
        return std::get<double>(a.value_) == std::get<double>(b.value_);
    case JSON::Kind::object:
        return std::get<JSON::Object>(a.value_) == std::get<JSON::Object>(b.value_);
    case JSON::Kind::array:
        return std::get<JSON::Array>(a.value_) == std::get<JSON::Array>(b.value_);
    case JSON::Kind::boolean:
        return std::get<bool>(a.value_) == std::get<bool>(b.value_);
    case JSON::Kind::null:
        return true;
    case JSON::Kind::invalid:
        return false;
    }
    return false;
}

}  // namespace qf
