/*
 * Turns script values into one line of text. Top-level strings appear bare and numbers in decimal.
 * Arrays and dictionaries are described recursively, with nested strings and dictionary keys
 * quoted unless they are plain words.
 */
#include "platform/core/script_value.h"

#include <charconv>

namespace qf {
namespace {

bool isPlainWord(const std::string& text) {
    // An empty string is not plain, so it is shown as "" rather than vanishing.
    if (text.empty()) return false;
    for (const char c : text) {
        // Only ASCII letters, digits and underscore count; any other byte, including those above
        // 127, forces quoting.
        const bool plain =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!plain) return false;
    }
    return true;
}

std::string quotedUnlessPlain(const std::string& text) {
    if (isPlainWord(text)) return text;
    std::string out = "\"";
    for (const char c : text) {
        // Only a double quote or a backslash is escaped: a"b becomes "a\"b". Control characters
        // pass through unchanged.
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

// A member of an array or dictionary: strings quoted, everything else as its description.
std::string memberDescription(const ScriptValue& value) {
    // A nested string is quoted if needed; any other member uses its own description, which quotes
    // its members in turn.
    if (const std::string* text = value.string()) return quotedUnlessPlain(*text);
    return value.description();
}

}  // namespace

std::optional<bool> ScriptValue::boolean() const {
    if (const bool* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<ScriptValue::Integer> ScriptValue::integer() const {
    if (const Integer* value = std::get_if<Integer>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> ScriptValue::real() const {
    if (const double* value = std::get_if<double>(&value_)) return *value;
    return std::nullopt;
}

std::string integerDescription(const ScriptValue::Integer& value) {
    // std::visit calls std::to_string with whichever integer type the variant holds.
    return std::visit([](auto number) { return std::to_string(number); }, value);
}

std::string ScriptValue::description() const {
    switch (kind()) {
    // Each case dereferences the accessor of its own kind, which kind() guarantees holds a value.
    case Kind::string: return *string();
    case Kind::boolean: return *boolean() ? "true" : "false";
    case Kind::integer: return integerDescription(*integer());
    case Kind::real: {
        char buffer[32];
        // Without a format, to_chars gives the shortest text that reads back as the same double,
        // so 0.1 appears as "0.1".
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, *real());
        return std::string(buffer, result.ptr);
    }
    case Kind::array: {
        std::string out = "(";
        const char* separator = "";
        for (const ScriptValue& item : *array()) {
            out += separator;
            out += memberDescription(item);
            // The separator is empty before the first item, which gives "(a, b)" with no leading
            // comma.
            separator = ", ";
        }
        return out + ")";
    }
    case Kind::dictionary: {
        std::string out = "{";
        for (const auto& [key, item] : *dictionary()) {
            // Every pair ends in "; ", as in {a = 1; }, and std::map order lists the keys sorted.
            out += quotedUnlessPlain(key) + " = " + memberDescription(item) + "; ";
        }
        return out + "}";
    }
    case Kind::url: return url()->text;
    case Kind::data: {
        static constexpr char hex[] = "0123456789abcdef";
        std::string out = "<";
        for (const std::uint8_t byte : data()->bytes) {
            // The high nibble comes first, so the byte 0x3C gives "3c".
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 0x0F]);
        }
        return out + ">";
    }
    }
    return {};
}

}  // namespace qf
