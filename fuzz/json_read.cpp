// The JSON reader on arbitrary bytes. Whatever it accepts must be JSON that
// nlohmann::json (an independent reader) accepts too, with the same value;
// objects keep their members sorted by key, each key once; and the printer
// takes every value read. Under AddressSanitizer the arena of a parse keeps
// what it has not handed out poisoned, so that reading past a part's end
// stops the run.

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "api/core/json.h"
#include "api/core/json_memory.h"
#include "fuzz_support.h"

// Defined by the AddressSanitizer runtime, when one is linked in.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the runtime's own name
extern "C" int __asan_address_is_poisoned(const volatile void* address) __attribute__((weak));

namespace {

using qf::JSON;
using qf::fuzz::check;

bool sameValue(const JSON& ours, const nlohmann::json& theirs) {
    switch (ours.kind()) {
    case JSON::Kind::string:
        return theirs.is_string() && *ours.ifString() == theirs.get_ref<const std::string&>();
    case JSON::Kind::number: {
        if (!theirs.is_number()) {
            return false;
        }
        const double expected = theirs.get<double>();
        return *ours.doubleValue() == expected || (std::isnan(expected) && std::isnan(*ours.doubleValue()));
    }
    case JSON::Kind::boolean: return theirs.is_boolean() && *ours.boolValue() == theirs.get<bool>();
    case JSON::Kind::null: return theirs.is_null();
    case JSON::Kind::array: {
        const auto& elements = *ours.ifArray();
        if (!theirs.is_array() || elements.size() != theirs.size()) {
            return false;
        }
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (!sameValue(elements[i], theirs[i])) {
                return false;
            }
        }
        return true;
    }
    case JSON::Kind::object: {
        const auto& members = *ours.ifObject();
        if (!theirs.is_object() || members.size() != theirs.size()) {
            return false;
        }
        const std::string* previous = nullptr;
        for (const auto& [key, value] : members) {
            check(previous == nullptr || *previous < key, "object members are sorted, each key once");
            previous = &key;
            const auto found = theirs.find(key);
            if (found == theirs.end() || !sameValue(value, *found)) {
                return false;
            }
        }
        return true;
    }
    case JSON::Kind::invalid: return false;
    }
    return false;
}

// The sanitizer sees the arena: storage past what a part was given is poisoned.
bool arenaIsPoisoned() {
    if (__asan_address_is_poisoned == nullptr) {
        return true;  // no AddressSanitizer: nothing to poison
    }
    qf::JSONArena* arena = qf::JSONArena::create(8, 0);
    const auto* part = static_cast<const std::byte*>(arena->allocate(8));
    const bool poisoned = __asan_address_is_poisoned(part) == 0 && __asan_address_is_poisoned(part + 8) != 0;
    arena->release();
    return poisoned;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool arenaChecked =
        (check(arenaIsPoisoned(), "the arena's spare storage is poisoned"), true);
    (void)arenaChecked;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = JSON::parse(text);
    if (!parsed) {
        check(parsed.error().kind == qf::ChirpError::ErrorKind::jsonParseError(),
              "a failure is a parse error");
        return 0;
    }
    const JSON& value = parsed.value();
    check(value.kind() == JSON::Kind::object || value.kind() == JSON::Kind::array,
          "only an object or array at the top");
    const nlohmann::json theirs = nlohmann::json::parse(text, nullptr, false);
    check(!theirs.is_discarded(), "nlohmann::json accepts what we accept");
    check(sameValue(value, theirs), "both read the same value");
    check(!value.stringify().empty(), "the printer takes what the reader made");
    return 0;
}
