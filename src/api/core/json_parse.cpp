// Reading JSON text with simdjson's DOM parser, which checks the whole text
// (UTF-8, escapes, trailing content) before anything is built.

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

#include <simdjson.h>

#include "api/core/json.h"

namespace qf {
namespace {

namespace dom = simdjson::dom;

// A parser keeps its buffers between documents; one that grew beyond this is
// let go after use rather than holding the memory for the thread's lifetime.
constexpr std::size_t kRetainedCapacity = std::size_t{32} << 20;

// One member of an object being built, in source order.
struct PendingMember {
    std::string_view key;
    dom::element value;
    std::size_t order;
    // The key's first eight bytes, most significant first and zero-filled:
    // comparing these orders most keys without touching their text.
    std::uint64_t prefix;
};

std::uint64_t keyPrefix(std::string_view key) {
    if (key.size() >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, key.data(), sizeof word);
        if constexpr (std::endian::native == std::endian::little) {
            word = __builtin_bswap64(word);
        }
        return word;
    }
    std::uint64_t prefix = 0;
    const std::size_t n = std::min<std::size_t>(key.size(), 8);
    for (std::size_t i = 0; i < n; ++i) {
        prefix |= std::uint64_t{static_cast<unsigned char>(key[i])} << (56 - 8 * i);
    }
    return prefix;
}

struct Reader {
    dom::parser parser;
    bool allocated = false;
    // Members of the objects under construction, innermost last.
    std::vector<PendingMember> pending;
};

Reader& threadReader() {
    thread_local Reader reader;
    return reader;
}

// By key, then by source order, so that the last of equal keys comes last.
bool memberLess(const PendingMember& a, const PendingMember& b) {
    if (a.prefix != b.prefix) {
        return a.prefix < b.prefix;
    }
    const int c = a.key.compare(b.key);
    return c < 0 || (c == 0 && a.order < b.order);
}

void sortMembers(PendingMember* first, PendingMember* last) {
    // Most objects are small: a plain insertion sort moves each member once
    // per step instead of calling memmove for every insertion.
    if (last - first > 32) {
        std::sort(first, last, memberLess);
        return;
    }
    for (PendingMember* i = first + (first != last ? 1 : 0); i < last; ++i) {
        const PendingMember member = *i;
        PendingMember* j = i;
        for (; j > first && memberLess(member, *(j - 1)); --j) {
            *j = *(j - 1);
        }
        *j = member;
    }
}

}  // namespace

// Builds values straight into their place: every element and member is made
// inside its container's storage, never moved there. The outermost
// container's storage is the first allocation of the value's arena, and
// everything after it is carved from the same arena.
struct JSONBuilder {
    using Storage = JSON::Storage;

    std::vector<PendingMember>& pending;
    std::size_t textBytes;
    std::optional<JSONArena::Scope> arenaScope;

    static JSON build(dom::element root, std::vector<PendingMember>& pending, std::size_t textBytes) {
        JSON value;
        JSONBuilder builder{pending, textBytes, std::nullopt};
        if (root.type() == dom::element_type::OBJECT) {
            builder.makeObject(value, root.get_object().value_unsafe(), true);
        } else {
            builder.makeArray(value, root.get_array().value_unsafe(), true);
        }
        return value;
    }

    // Makes `target`, which holds null, the value of `element`. True when
    // the value holds no memory of its own (see JSON::plain_).
    bool assign(JSON& target, dom::element element) {
        switch (element.type()) {
        case dom::element_type::DOUBLE: setNumber(target, element.get_double().value_unsafe()); return true;
        case dom::element_type::INT64:
            setNumber(target, static_cast<double>(element.get_int64().value_unsafe()));
            return true;
        case dom::element_type::UINT64:
            setNumber(target, static_cast<double>(element.get_uint64().value_unsafe()));
            return true;
        case dom::element_type::STRING:
            target.payload_.text = std::construct_at(JSONAllocator<std::string>().allocate(1),
                                                     element.get_string().value_unsafe());
            target.kind_ = JSON::Kind::string;
            target.storage_ = Storage::arena;
            return false;
        case dom::element_type::BOOL:
            target.payload_.flag = element.get_bool().value_unsafe();
            target.kind_ = JSON::Kind::boolean;
            return true;
        case dom::element_type::NULL_VALUE: return true;
        case dom::element_type::OBJECT:
            makeObject(target, element.get_object().value_unsafe(), false);
            return false;
        case dom::element_type::ARRAY: return makeArray(target, element.get_array().value_unsafe(), false);
        }
        return false;
    }

    static void setNumber(JSON& target, double number) {
        target.payload_.number = number;
        target.kind_ = JSON::Kind::number;
    }

    // Reserves a container's storage for `count` elements in the arena; the
    // outermost container's starts the arena.
    template <class Elements>
    void reserve(JSON& target, Elements& elements, std::size_t count, bool outermost) {
        if (count == 0) {
            return;  // no storage at all
        }
        if (outermost) {
            arenaScope.emplace(
                JSONArena::create(count * sizeof(typename Elements::value_type), 2 * textBytes));
            elements.reserve(count);  // the arena's first allocation, which fits its first block
            target.storage_ = Storage::ownsArena;
        } else {
            elements.reserve(count);
            target.storage_ = Storage::arena;
        }
    }

    // True when every element is plain.
    bool makeArray(JSON& target, dom::array source, bool outermost) {
        JSONArray& elements = *std::construct_at(&target.payload_.array);
        target.kind_ = JSON::Kind::array;
        reserve(target, elements, countOf(source), outermost);
        bool plain = true;
        for (const dom::element child : source) {
            // Numbers, the commonest elements, are made on the spot.
            double number = 0;
            if (child.get_double().get(number) == simdjson::SUCCESS) {
                elements.emplace_back(number);
            } else {
                plain = assign(elements.emplace_back(), child) && plain;
            }
        }
        target.plain_ = plain;
        return plain;
    }

    void makeObject(JSON& target, dom::object source, bool outermost) {
        const std::size_t start = pending.size();
        std::size_t order = 0;
        for (const dom::key_value_pair member : source) {
            pending.push_back({member.key, member.value, order++, keyPrefix(member.key)});
        }
        const std::size_t end = pending.size();
        sortMembers(pending.data() + start, pending.data() + end);
        JSONObject::Members& members = std::construct_at(&target.payload_.object)->members_;
        target.kind_ = JSON::Kind::object;
        reserve(target, members, end - start, outermost);
        for (std::size_t i = start; i < end; ++i) {
            if (i + 1 < end && pending[i + 1].key == pending[i].key) {
                continue;  // a later duplicate wins
            }
            // Copied out: building the value may grow `pending`.
            const PendingMember member = pending[i];
            auto& made = members.emplace_back(std::piecewise_construct, std::forward_as_tuple(member.key),
                                              std::forward_as_tuple());
            assign(made.second, member.value);
        }
        pending.resize(start);
    }

    // simdjson counts the elements of an array up to 0xFFFFFF; past that,
    // they are counted here.
    static std::size_t countOf(dom::array array) {
        constexpr std::size_t kCountLimit = 0xFFFFFF;
        std::size_t count = array.size();
        if (count >= kCountLimit) {
            count = 0;
            for (auto it = array.begin(); it != array.end(); ++it) {
                ++count;
            }
        }
        return count;
    }
};

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// simdjson rejects integers that do not fit in 64 bits. Every number becomes a
// double anyway, so such integers are given a fraction (".0") and read again.
// Returns the rewritten text, or nothing when there was no long integer.
std::optional<std::string> withLongIntegersAsFractions(std::string_view text) {
    constexpr std::size_t kLongDigits = 19;
    std::string out;
    bool changed = false;
    bool inString = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (inString) {
            out.push_back(c);
            ++i;
            if (c == '\\' && i < text.size()) {
                out.push_back(text[i]);
                ++i;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
            out.push_back(c);
            ++i;
            continue;
        }
        if (c == '-' || isDigit(c)) {
            std::size_t j = i;
            while (j < text.size() && (isDigit(text[j]) || text[j] == '-' || text[j] == '+' ||
                                       text[j] == '.' || text[j] == 'e' || text[j] == 'E')) {
                ++j;
            }
            const std::string_view token = text.substr(i, j - i);
            const std::string_view digits = token.substr(token[0] == '-' ? 1 : 0);
            out += token;
            if (digits.size() >= kLongDigits && std::all_of(digits.begin(), digits.end(), isDigit)) {
                out += ".0";
                changed = true;
            }
            i = j;
            continue;
        }
        out.push_back(c);
        ++i;
    }
    if (!changed) {
        return std::nullopt;
    }
    return out;
}

ChirpError parseError(std::string message) {
    return ChirpError(std::move(message), ChirpError::ErrorKind::jsonParseError());
}

}  // namespace

Expected<JSON, ChirpError> JSON::parse(std::string_view data) {
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (data.starts_with(kByteOrderMark)) {
        data.remove_prefix(kByteOrderMark.size());
    }
    Reader& reader = threadReader();
    if (!reader.allocated) {
        if (reader.parser.allocate(std::max<std::size_t>(data.size(), 4096), kMaxDepth) !=
            simdjson::SUCCESS) {
            return parseError(simdjson::error_message(simdjson::MEMALLOC));
        }
        reader.allocated = true;
    }

    dom::element root;
    simdjson::error_code error = reader.parser.parse(data.data(), data.size()).get(root);
    std::optional<std::string> rewritten;
    if (error == simdjson::NUMBER_ERROR) {
        rewritten = withLongIntegersAsFractions(data);
        if (rewritten) {
            error = reader.parser.parse(*rewritten).get(root);
        }
    }

    Expected<JSON, ChirpError> result = parseError("");
    if (error != simdjson::SUCCESS) {
        result = parseError(simdjson::error_message(error));
    } else if (root.type() == dom::element_type::OBJECT || root.type() == dom::element_type::ARRAY) {
        result = JSONBuilder::build(root, reader.pending, data.size());
    } else {
        result =
            parseError("JSON text did not start with array or object and option to allow fragments not set.");
    }

    if (reader.parser.capacity() > kRetainedCapacity) {
        reader.parser = dom::parser();
        reader.allocated = false;
        reader.pending = {};
    }
    return result;
}

Expected<JSON, ChirpError> JSON::parse(ByteView data) {
    return parse(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

JSON JSON::fromData(std::string_view data) {
    Expected<JSON, ChirpError> result = parse(data);
    return result ? std::move(result).value() : JSON::invalid();
}

JSON JSON::fromData(ByteView data) {
    return fromData(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

}  // namespace qf
