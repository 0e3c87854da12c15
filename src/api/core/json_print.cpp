/*
 * Turns a JSON value back into text. write walks the value recursively and appends to one shared
 * string, and stringify does the same into a fresh string. Arrays and objects put each element on
 * its own line, indented by the level's repeats of indent plus two spaces.
 */
#include <array>
#include <charconv>
#include <cmath>

#include "api/core/json.h"

namespace qf {
namespace {

// printf's %.15g in the POSIX locale, then ".0" when the text has no ".", "e"
// or "n" (so integral values read as numbers with a fraction).
void writeNumber(std::string& out, double number) {
    // NaN is written as "nan" here. Infinities come out of to_chars as "inf" or "-inf", and their
    // "n" keeps the ".0" off.
    if (std::isnan(number)) {
        out += "nan";
        return;
    }
    std::array<char, 40> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), number, std::chars_format::general, 15);
    const std::string_view text(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data()));
    out += text;
    // For example, 3.0 prints as "3" and becomes "3.0", while 1e20 prints as "1e+20" and is left
    // alone.
    if (text.find_first_of(".en") == std::string_view::npos) {
        out += ".0";
    }
}

void writeIndent(std::string& out, std::string_view indent, std::size_t level) {
    for (std::size_t i = 0; i < level; ++i) {
        out += indent;
    }
}

}  // namespace

// Nested values are written at level + 1. With indent "  ", an element of a top-level array sits
// behind two spaces and an element of an array inside it behind four. The closing bracket gets
// only the level's indent.
void JSON::write(std::string& out, std::string_view indent, std::size_t level) const {
    switch (kind()) {
    case Kind::string:
        out += '"';
        out += *payload_.text;
        out += '"';
        return;
    case Kind::number: writeNumber(out, payload_.number); return;
    case Kind::boolean: out += payload_.flag ? "true" : "false"; return;
    case Kind::null: out += "null"; return;
    case Kind::invalid: return;
    case Kind::array: {
        out += "[\n";
        bool first = true;
        for (const JSON& element : payload_.array) {
            if (!first) {
                out += ",\n";
            }
            first = false;
            writeIndent(out, indent, level);
            out += "  ";
            element.write(out, indent, level + 1);
        }
        out += '\n';
        writeIndent(out, indent, level);
        out += ']';
        return;
    }
    case Kind::object: {
        out += "{\n";
        bool first = true;
        for (const auto& [key, value] : payload_.object) {
            if (!first) {
                out += ",\n";
            }
            first = false;
            writeIndent(out, indent, level);
            out += "  \"";
            out += key;
            out += "\" : ";
            value.write(out, indent, level + 1);
        }
        out += '\n';
        writeIndent(out, indent, level);
        out += '}';
        return;
    }
    }
}

std::string JSON::stringify(std::string_view indent, std::size_t level) const {
    std::string out;
    write(out, indent, level);
    return out;
}

}  // namespace qf
