#pragma once

// Amending a binary property list ("bplist00") before libplist reads it: some
// of its objects replaced by others. Each replacement is appended after the
// last object and the offset table is written anew behind them (wider when the
// new offsets need it), so that every reference to a replaced object, which
// names it by its index, reaches the replacement; the object replaced stays
// where it was, unreferenced. Everything else in the trailer is kept.

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>

namespace qf::plist_screen {

// Where a binary list keeps its objects, as its trailer says.
struct BinaryLayout {
    std::size_t offsetSize = 0;  // bytes of an offset-table entry
    std::size_t referenceSize = 0;
    std::uint64_t objectCount = 0;
    std::uint64_t topObject = 0;
    std::size_t tableOffset = 0;  // where the offset table begins
};

// The marker of an object of `kind` (the high nibble) holding `count` items:
// the count in the low nibble, or, from 15 on, as an integer object of 1, 2, 4
// or 8 bytes after it.
std::string objectMarker(std::uint8_t kind, std::uint64_t count);

// The list `bytes`, whose trailer and offset table are as `layout` says and
// have been checked, with object i replaced by replacements[i] (a whole object:
// its marker and what follows) for every i given.
std::string withObjectsReplaced(std::span<const std::uint8_t> bytes, const BinaryLayout& layout,
                                const std::map<std::uint64_t, std::string>& replacements);

}  // namespace qf::plist_screen
