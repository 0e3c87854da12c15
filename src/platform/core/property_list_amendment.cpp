/*
 * Rebuilds a binary property list with chosen objects swapped out. objectMarker encodes an
 * object's kind and item count. withObjectsReplaced copies the bytes up to the old offset table,
 * appends each replacement, then writes a new offset table and trailer. The local helpers write
 * and read big-endian integers and pick the narrowest offset width.
 */
#include "platform/core/property_list_amendment.h"

#include <algorithm>
#include <bit>

namespace qf::plist_screen {
namespace {

constexpr std::size_t kTrailerSize = 32;
constexpr std::size_t kTrailerUnusedSize = 6;  // before the offset and reference sizes

void appendBigEndian(std::string& out, std::uint64_t value, std::size_t width) {
    // Writes the most significant byte first: value 0x0102 with width 2 gives 0x01, then 0x02.
    for (std::size_t shift = width * 8; shift > 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> (shift - 8)) & 0xFF));
    }
}

std::uint64_t bigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
        value = (value << 8) | bytes[at + i];
    }
    return value;
}

// The fewest of 1, 2, 4 or 8 bytes that hold value.
std::size_t widthOf(std::uint64_t value) {
    std::size_t width = 1;
    // Width doubles, so it stays a power of two and countr_zero can encode it. Example: 300 >> 8
    // is 1, so width becomes 2; 300 >> 16 is 0, so 2 is kept.
    while (width < 8 && (value >> (8 * width)) != 0) {
        width *= 2;
    }
    return width;
}

}  // namespace

std::string objectMarker(std::uint8_t kind, std::uint64_t count) {
    constexpr std::uint64_t kCountFollows = 0x0F;
    // Example: kind 0xA with count 20 gives 0xAF, then 0x10 (a 1-byte integer), then 0x14.
    std::string marker(1, static_cast<char>((std::uint64_t{kind} << 4) | std::min(count, kCountFollows)));
    if (count >= kCountFollows) {
        const std::size_t width = widthOf(count);
        marker.push_back(static_cast<char>(0x10 | std::countr_zero(width)));
        appendBigEndian(marker, count, width);
    }
    return marker;
}

std::string withObjectsReplaced(std::span<const std::uint8_t> bytes, const BinaryLayout& layout,
                                const std::map<std::uint64_t, std::string>& replacements) {
    std::string list(reinterpret_cast<const char*>(bytes.data()), layout.tableOffset);
    std::map<std::uint64_t, std::size_t> moved;
    std::size_t largestOffset = 0;
    for (const auto& [index, object] : replacements) {
        // The map yields ascending indices, so the last replacement starts at the largest offset,
        // and that offset decides the table width.
        largestOffset = list.size();
        moved.emplace(index, largestOffset);
        list += object;
    }
    // Every object lies before the first replacement, or is one.
    const std::size_t offsetSize = std::max(layout.offsetSize, widthOf(largestOffset));
    const std::size_t tableOffset = list.size();
    list.reserve(tableOffset + layout.objectCount * offsetSize + kTrailerSize);
    for (std::uint64_t index = 0; index < layout.objectCount; ++index) {
        const auto found = moved.find(index);
        const std::uint64_t offset =
            found != moved.end()
                ? found->second
                : bigEndianAt(bytes, layout.tableOffset + static_cast<std::size_t>(index) * layout.offsetSize,
                              layout.offsetSize);
        appendBigEndian(list, offset, offsetSize);
    }
    const std::size_t trailer = bytes.size() - kTrailerSize;
    // Copies only the trailer's first six bytes; every field after them is written anew.
    list.append(reinterpret_cast<const char*>(bytes.data()) + trailer, kTrailerUnusedSize);
    list.push_back(static_cast<char>(offsetSize));
    list.push_back(static_cast<char>(layout.referenceSize));
    appendBigEndian(list, layout.objectCount, 8);
    appendBigEndian(list, layout.topObject, 8);
    appendBigEndian(list, tableOffset, 8);
    return list;
}

}  // namespace qf::plist_screen
