/*
 * Builds binary property lists byte by byte. Objects are appended to one string, and each object's
 * file offset is recorded. Containers refer to objects by index at the reference width fixed at
 * construction, which must be wide enough for every index used. bytes() then writes the header,
 * the objects, the offset table and the trailer. The helpers below build dictionaries with chosen
 * keys, deep chains of arrays in binary and XML, and arrays that share one child many times.
 */
#include "support/crafted_property_lists.h"

namespace qf::test {
namespace {

// Writes the low `width` bytes of value, most significant first; any higher bytes are dropped. For
// example, 0x1234 at width 2 gives 0x12 0x34.
std::string bigEndian(std::uint64_t value, std::size_t width) {
    std::string bytes(width, '\0');
    for (std::size_t i = 0; i < width; ++i) {
        bytes[width - 1 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// Returns the smallest byte count, from 1 to 8, that holds value. For example, 255 gives 1 and 256
// gives 2.
std::size_t widthOf(std::uint64_t value) {
    std::size_t width = 1;
    while (width < 8 && (value >> (8 * width)) != 0) {
        ++width;
    }
    return width;
}

// The reference width a list of `count` objects needs.
std::size_t referenceWidth(std::size_t count) { return widthOf(count); }

}  // namespace

std::uint64_t BinaryListBuilder::add(const std::string& object) {
    // Offsets count from the start of the file, past the 8-byte "bplist00" header.
    offsets_.push_back(8 + objects_.size());
    objects_ += object;
    return offsets_.size() - 1;
}

std::string BinaryListBuilder::reference(std::uint64_t index) const {
    return bigEndian(index, referenceSize_);
}

std::string BinaryListBuilder::marker(std::uint8_t kind, std::uint64_t count) {
    // Counts up to 14 fit in the low nibble; a nibble of 15 means an integer count follows.
    if (count < 15) {
        return std::string(1, static_cast<char>((std::uint64_t{kind} << 4) | count));
    }
    // power is the log2 of the integer's byte size. For example, a count of 300 needs 2 bytes, so
    // power is 1, the integer marker is 0x11 and 2 count bytes follow. A count of 15 gives power
    // 0, marker 0x10 and one byte.
    std::size_t power = 0;
    while ((std::size_t{1} << power) < widthOf(count)) {
        ++power;
    }
    return std::string(1, static_cast<char>((kind << 4) | 0x0F)) + static_cast<char>(0x10 | power) +
           bigEndian(count, std::size_t{1} << power);
}

std::string BinaryListBuilder::asciiString(const std::string& text) {
    return marker(0x5, text.size()) + text;
}

std::string BinaryListBuilder::utf16String(const std::u16string& text) {
    // The count is in UTF-16 code units, not bytes; each unit is written as two big-endian bytes.
    std::string object = marker(0x6, text.size());
    for (char16_t unit : text) {
        object += bigEndian(unit, 2);
    }
    return object;
}

std::string BinaryListBuilder::array(const std::vector<std::uint64_t>& items) const {
    std::string object = marker(0xA, items.size());
    for (auto item : items) {
        object += reference(item);
    }
    return object;
}

std::string BinaryListBuilder::dictionary(const std::vector<std::uint64_t>& keys,
                                          const std::vector<std::uint64_t>& values) const {
    // All key references come first, then all value references; the count comes from keys alone.
    std::string object = marker(0xD, keys.size());
    for (auto key : keys) {
        object += reference(key);
    }
    for (auto value : values) {
        object += reference(value);
    }
    return object;
}

std::string BinaryListBuilder::bytes(std::uint64_t top) const {
    // Every object offset is below tableOffset, so the width of tableOffset is enough for all of
    // them.
    const std::size_t tableOffset = 8 + objects_.size();
    const std::size_t offsetSize = widthOf(tableOffset);
    std::string list = "bplist00" + objects_;
    for (auto offset : offsets_) {
        list += bigEndian(offset, offsetSize);
    }
    // The 32-byte trailer holds 6 zero bytes, the offset size, the reference size, and then the
    // object count, the top index and the table offset at 8 bytes each.
    std::string trailer(6, '\0');
    trailer += static_cast<char>(offsetSize);
    trailer += static_cast<char>(referenceSize_);
    trailer += bigEndian(offsets_.size(), 8) + bigEndian(top, 8) + bigEndian(tableOffset, 8);
    return list + trailer;
}

std::string binaryDictionaryWithKey(const std::string& keyObject) {
    BinaryListBuilder list;
    // The dictionary is object 0 and points forward to objects 1 and 2. The default top is object
    // 0.
    list.add(list.dictionary({1}, {2}));
    list.add(keyObject);
    list.add(BinaryListBuilder::asciiString("v"));
    return list.bytes();
}

std::string binaryDictionaryBesideKept(const std::string& keyObject, const std::string& valueObject) {
    BinaryListBuilder list;
    list.add(list.dictionary({1, 2}, {3, 4}));
    list.add(BinaryListBuilder::asciiString("kept"));
    list.add(keyObject);
    list.add(BinaryListBuilder::asciiString("yes"));
    list.add(valueObject);
    return list.bytes();
}

std::string nestedBinaryArrays(std::size_t levels) {
    // Object i is an array that holds only object i+1. For example, 300 levels need 2-byte
    // references. A levels value of 0 or 1 still yields one empty array.
    BinaryListBuilder list(referenceWidth(levels));
    for (std::size_t i = 0; i + 1 < levels; ++i) {
        list.add(list.array({i + 1}));
    }
    list.add(list.array({}));
    return list.bytes();
}

std::string nestedXMLArrays(std::size_t levels, bool closed) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    for (std::size_t i = 0; i < levels; ++i) {
        xml += "<array>";
    }
    // When not closed, the document stops after the opening tags, with no closing plist.
    if (closed) {
        for (std::size_t i = 0; i < levels; ++i) {
            xml += "</array>";
        }
        xml += "\n</plist>\n";
    }
    return xml;
}

std::string fannedOutBinaryArrays(std::size_t levels, std::size_t fanOut) {
    BinaryListBuilder list(referenceWidth(levels));
    for (std::size_t i = 0; i + 1 < levels; ++i) {
        // Each array repeats the one reference to the next array, so the file stays small while
        // the tree it describes grows.
        list.add(list.array(std::vector<std::uint64_t>(fanOut, i + 1)));
    }
    list.add(list.array({}));
    return list.bytes();
}

}  // namespace qf::test
