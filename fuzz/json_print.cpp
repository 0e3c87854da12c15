// The JSON printer on values built from the input. It prints strings as they
// are held, without escapes, so its text is JSON only when no string needs
// one; such a value must read back as itself, numbers at the 15 significant
// digits the printer keeps (a number whose 15 digits round beyond the largest
// double prints as a text no reader takes).

#include <array>
#include <charconv>
#include <cmath>

#include "api/core/json.h"
#include "fuzz_support.h"

namespace {

using qf::JSON;
using qf::fuzz::check;
using qf::fuzz::Input;

constexpr int kMaxDepth = 8;

JSON build(Input& input, int depth) {
    const int kinds = depth < kMaxDepth ? 7 : 5;
    switch (input.byte() % kinds) {
    case 0: return JSON(input.text());
    case 1: return JSON(input.real());
    case 2: return JSON(input.flag());
    case 3: return JSON(nullptr);
    case 4: return JSON::invalid();
    case 5: {
        JSON::Array elements;
        for (std::size_t n = input.below(5); n > 0; --n) {
            elements.push_back(build(input, depth + 1));
        }
        return JSON(std::move(elements));
    }
    default: {
        JSON::Object members;
        for (std::size_t n = input.below(5); n > 0; --n) {
            std::string key = input.text(16);
            members.insertOrAssign(std::move(key), build(input, depth + 1));
        }
        return JSON(std::move(members));
    }
    }
}

// A string JSON can hold without an escape: UTF-8 with no quote, backslash
// or control character.
bool needsNoEscape(const std::string& text) {
    for (char c : text) {
        if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) {
            return false;
        }
    }
    return JSON::parse("[\"" + text + "\"]").hasValue();
}

// The number as its 15-digit text reads back; none when that text lies
// beyond the doubles (as the largest ones do once rounded up).
std::optional<double> atFifteenDigits(double number) {
    std::array<char, 40> buffer{};
    const auto printed =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::general, 15);
    double read = 0;
    if (std::from_chars(buffer.data(), printed.ptr, read).ec != std::errc()) {
        return std::nullopt;
    }
    return read;
}

// The value the printed text should read back as; none when the text of
// `value` is no JSON.
std::optional<JSON> expectedReading(const JSON& value) {
    switch (value.kind()) {
    case JSON::Kind::string:
        return needsNoEscape(*value.ifString()) ? std::optional<JSON>(value) : std::nullopt;
    case JSON::Kind::number: {
        const auto read =
            std::isfinite(*value.doubleValue()) ? atFifteenDigits(*value.doubleValue()) : std::nullopt;
        return read ? std::optional<JSON>(*read) : std::nullopt;
    }
    case JSON::Kind::boolean:
    case JSON::Kind::null: return value;
    case JSON::Kind::invalid: return std::nullopt;
    case JSON::Kind::array: {
        JSON::Array elements;
        for (const JSON& element : *value.ifArray()) {
            auto expected = expectedReading(element);
            if (!expected) {
                return std::nullopt;
            }
            elements.push_back(std::move(*expected));
        }
        return JSON(std::move(elements));
    }
    case JSON::Kind::object: {
        JSON::Object members;
        for (const auto& [key, member] : *value.ifObject()) {
            auto expected = expectedReading(member);
            if (!expected || !needsNoEscape(key)) {
                return std::nullopt;
            }
            members.insertOrAssign(key, std::move(*expected));
        }
        return JSON(std::move(members));
    }
    }
    return std::nullopt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    static constexpr std::array<std::string_view, 4> kIndents = {"", " ", "  ", "\t"};
    const std::string_view indent = kIndents[input.below(kIndents.size())];
    const std::size_t level = input.below(4);
    const JSON value = build(input, 0);
    const std::string text = value.stringify(indent, level);

    const auto expected = expectedReading(value);
    if (!expected || (value.kind() != JSON::Kind::array && value.kind() != JSON::Kind::object)) {
        return 0;
    }
    const auto read = JSON::parse(text);
    check(read.hasValue(), "the text of a value without escapes is JSON");
    check(read.value() == *expected, "the text reads back as the value printed");
    return 0;
}
