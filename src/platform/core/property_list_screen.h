#pragma once

// Checks made on property-list bytes before libplist reads them. libplist
// recurses once per level of nesting in both formats, builds a container of a
// binary list anew for every reference to it, stops the process when asked
// for a dictionary key it decoded to something other than a C string (a binary
// key holding U+0000, or one of no UTF-16 units), and ends binary ASCII text
// at its first NUL byte. Bytes that pass these checks nest no deeper than the
// limit, expand to a bounded number of values, and, as the screen hands them
// on, hold only strings libplist decodes whole.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qf::plist_screen {

struct Limits {
    // Levels of values, the top-level value being the first; an XML list may
    // have one element more (the "plist" element around the top-level value).
    std::size_t levels = 0;
    // Values (dictionary keys included) the tree of a binary list may expand
    // to, counting a shared container once for each reference to it.
    std::size_t values = 0;
};

// How a readable binary list is to be read.
struct BinaryReading {
    // The list to hand to libplist when it differs from the bytes screened:
    // ASCII text holding NUL in UTF-16 form, dictionaries without the entries
    // left out.
    std::optional<std::string> amended;
    // The keys of the dictionary entries left out, each once, in the order
    // found: UTF-16 keys in UTF-8 (U+0000 as a NUL byte), ASCII keys byte for
    // byte.
    std::vector<std::string> leftOutKeys;
};

// A binary list ("bplist00"): a well-formed trailer and offset table, every
// reachable object inside the object table, no reference cycle, the limits
// kept, dictionary keys that are strings, and every reachable string
// decodable (ASCII, or well-formed UTF-16 of at least one unit). A dictionary
// entry whose key holds U+0000 is left out (its value is checked all the
// same); ASCII text holding NUL is read whole when every byte of it is ASCII,
// and makes the list unreadable otherwise. None when the list is unreadable.
std::optional<BinaryReading> screenBinary(std::span<const std::uint8_t> bytes, const Limits& limits);

// An XML list: no NUL byte and no character reference to U+0000, to a
// surrogate (U+D800 to U+DFFF) or beyond U+10FFFF; every end tag closes the
// element open at that point; nesting kept within the limits; no "<" or ">"
// inside attribute values, and nothing that looks like a tag inside
// processing instructions and the document type declaration (libplist skips
// comments and CDATA sections as XML does, but a reader could end those two
// constructs early and see tags in them).
bool xmlIsReadable(std::string_view text, const Limits& limits);

}  // namespace qf::plist_screen
