#pragma once

// Checks made on property-list bytes before libplist reads them. libplist
// recurses once per level of nesting in both formats, builds a container of a
// binary list anew for every reference to it, and stops the process when asked
// for a dictionary key it decoded to something other than a C string (a binary
// key holding U+0000, or one of no UTF-16 units). Bytes that pass these checks
// nest no deeper than the limit, expand to a bounded number of values, and
// hold only strings libplist decodes as they are.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qf::plist_screen {

struct Limits {
    // Levels of values, the top-level value being the first; an XML list may
    // have one element more (the "plist" element around the top-level value).
    std::size_t levels = 0;
    // Values (dictionary keys included) the tree of a binary list may expand
    // to, counting a shared container once for each reference to it.
    std::size_t values = 0;
};

// A binary list ("bplist00"): a well-formed trailer and offset table, every
// reachable object inside the object table, no reference cycle, the limits
// kept, dictionary keys that are strings without U+0000, and every reachable
// string decodable as it stands (ASCII without NUL bytes, or well-formed
// UTF-16 of at least one unit).
bool binaryIsReadable(std::span<const std::uint8_t> bytes, const Limits& limits);

// An XML list: no NUL byte and no character reference to U+0000 or beyond
// U+10FFFF; every end tag closes the element open at that point; nesting kept
// within the limits; no "<" or ">" inside attribute values, and nothing that
// looks like a tag inside processing instructions and the document type
// declaration (libplist skips comments and CDATA sections as XML does, but a
// reader could end those two constructs early and see tags in them).
bool xmlIsReadable(std::string_view text, const Limits& limits);

}  // namespace qf::plist_screen
