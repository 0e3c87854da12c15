#pragma once

// Property lists built byte by byte, for tests that need what no writer
// produces: hostile nesting, shared containers, keys no writer would emit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qf::test {

// A binary property list ("bplist00") assembled object by object. Objects are
// given as their marker byte and payload; references to other objects are
// written with reference() so that they have the list's reference width.
class BinaryListBuilder {
public:
    explicit BinaryListBuilder(std::size_t referenceSize = 1) : referenceSize_(referenceSize) {}

    // Adds an object; returns its index.
    std::uint64_t add(const std::string& object);

    // The bytes of a reference to object `index`.
    std::string reference(std::uint64_t index) const;

    // The marker of an object of `kind` (the high nibble) with `count` items,
    // the count following as an integer object when it does not fit the nibble.
    static std::string marker(std::uint8_t kind, std::uint64_t count);

    static std::string asciiString(const std::string& text);
    static std::string utf16String(const std::u16string& text);
    std::string array(const std::vector<std::uint64_t>& items) const;
    std::string dictionary(const std::vector<std::uint64_t>& keys,
                           const std::vector<std::uint64_t>& values) const;

    // The whole list, with `top` as its top-level object.
    std::string bytes(std::uint64_t top = 0) const;

private:
    std::size_t referenceSize_;
    std::string objects_;
    std::vector<std::size_t> offsets_;
};

// A binary dictionary of one member "v" whose key is the given string object.
std::string binaryDictionaryWithKey(const std::string& keyObject);

// A binary dictionary of two members: "kept" = "yes", and one whose key and
// value are the given objects.
std::string binaryDictionaryBesideKept(const std::string& keyObject, const std::string& valueObject);

// `levels` arrays, each the only element of the one before; the innermost is
// empty. In XML the arrays stay open when `closed` is false.
std::string nestedBinaryArrays(std::size_t levels);
std::string nestedXMLArrays(std::size_t levels, bool closed = true);

// `levels` arrays in a binary list where each holds the next `fanOut` times
// (one object per level, shared): the tree expands to fanOut^levels values.
std::string fannedOutBinaryArrays(std::size_t levels, std::size_t fanOut);

}  // namespace qf::test
