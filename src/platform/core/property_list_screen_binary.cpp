// The screen of binary property lists ("bplist00"): see property_list_screen.h.

#include "platform/core/property_list_screen.h"

#include <algorithm>
#include <map>

#include "platform/core/property_list_amendment.h"

namespace qf::plist_screen {
namespace {

constexpr std::size_t kHeaderSize = 8;  // "bplist00"
constexpr std::size_t kTrailerSize = 32;

// Object kinds, the high nibble of an object's marker byte.
constexpr std::uint8_t kASCIIString = 0x5;
constexpr std::uint8_t kUTF16String = 0x6;
constexpr std::uint8_t kArray = 0xA;
constexpr std::uint8_t kOrderedSet = 0xB;
constexpr std::uint8_t kSet = 0xC;
constexpr std::uint8_t kDictionary = 0xD;

// A code point in UTF-8.
void appendUTF8(std::string& text, char32_t point) {
    if (point < 0x80) {
        text.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (point >> 6)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (point >> 12)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        text.push_back(static_cast<char>(0xF0 | (point >> 18)));
        text.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

bool isHighSurrogate(std::uint16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(std::uint16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

class BinaryScreen {
public:
    BinaryScreen(std::span<const std::uint8_t> bytes, const Limits& limits)
        : bytes_(bytes), limits_(limits) {}

    std::optional<BinaryReading> run() {
        if (!readTrailer()) {
            return std::nullopt;
        }
        // The walk keeps levels in 16 bits and values in 32.
        limits_.levels = std::min<std::size_t>(limits_.levels, UINT16_MAX - 1);
        limits_.values = std::min<std::size_t>(limits_.values, UINT32_MAX);
        memo_.resize(static_cast<std::size_t>(layout_.objectCount));
        if (!walk(layout_.topObject)) {
            return std::nullopt;
        }
        return reading();
    }

private:
    // One object's marker and extent: `count` items (bytes, UTF-16 units or
    // references; key-value pairs for a dictionary) from `body` on.
    struct Object {
        std::uint8_t kind = 0;
        std::uint64_t count = 0;
        std::size_t body = 0;
    };

    // What the walk knows of an object.
    struct Memo {
        std::uint32_t values = 0;  // the values its tree expands to, once done
        std::uint16_t levels = 0;  // its tree's levels, once done
        bool open = false;         // on the walk's path now
        bool done = false;
        bool keyChecked = false;   // found to be a string key libplist can read...
        bool keyHoldsNul = false;  // ...but for U+0000: its entries are left out
        bool keyReported = false;  // among the keys of entries left out
    };

    // A container being walked: its references are read one by one.
    struct Frame {
        std::uint64_t object = 0;
        Object extent;
        std::uint64_t next = 0;  // the next reference to read
        std::uint16_t childLevels = 0;
        std::uint64_t values = 1;
    };

    // How libplist reads a string object.
    enum class Text {
        asItStands,
        // Well-formed, holding U+0000: libplist reads UTF-16 text whole, but
        // ends ASCII text at the NUL byte, and hands keys out as C strings.
        holdingNul,
        unreadable,  // UTF-16 of no units, or not well-formed
    };

    enum class Key { readable, leftOut, unusable };

    std::optional<std::uint64_t> bigEndian(std::size_t at, std::size_t width, std::size_t end) const {
        if (at > end || width > end - at) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            value = (value << 8) | bytes_[at + i];
        }
        return value;
    }

    bool readTrailer() {
        if (bytes_.size() < kHeaderSize + kTrailerSize) {
            return false;
        }
        const std::size_t trailer = bytes_.size() - kTrailerSize;
        layout_.offsetSize = bytes_[trailer + 6];
        layout_.referenceSize = bytes_[trailer + 7];
        if (layout_.offsetSize < 1 || layout_.offsetSize > 8 || layout_.referenceSize < 1 ||
            layout_.referenceSize > 8) {
            return false;
        }
        layout_.objectCount = *bigEndian(trailer + 8, 8, bytes_.size());
        layout_.topObject = *bigEndian(trailer + 16, 8, bytes_.size());
        const std::uint64_t tableOffset = *bigEndian(trailer + 24, 8, bytes_.size());
        if (layout_.objectCount == 0 || layout_.topObject >= layout_.objectCount ||
            tableOffset < kHeaderSize || tableOffset > trailer ||
            layout_.objectCount > (trailer - tableOffset) / layout_.offsetSize) {
            return false;
        }
        layout_.tableOffset = static_cast<std::size_t>(tableOffset);
        return true;
    }

    // The extent of an object; none when it reaches out of the object table.
    std::optional<Object> object(std::uint64_t index) const {
        const std::size_t tableOffset = layout_.tableOffset;
        const auto offset = bigEndian(tableOffset + static_cast<std::size_t>(index) * layout_.offsetSize,
                                      layout_.offsetSize, bytes_.size());
        if (!offset || *offset < kHeaderSize || *offset >= tableOffset) {
            return std::nullopt;
        }
        const auto at = static_cast<std::size_t>(*offset);
        Object found;
        found.kind = static_cast<std::uint8_t>(bytes_[at] >> 4);
        found.count = bytes_[at] & 0x0F;
        found.body = at + 1;
        const std::size_t itemSize = itemWidth(found.kind);
        if (itemSize != 0 && found.count == 0x0F) {
            // The count follows as an integer object of 1, 2, 4 or 8 bytes.
            if (found.body >= tableOffset || (bytes_[found.body] >> 4) != 0x1 ||
                (bytes_[found.body] & 0x0F) > 3) {
                return std::nullopt;
            }
            const std::size_t width = std::size_t{1} << (bytes_[found.body] & 0x0F);
            const auto count = bigEndian(found.body + 1, width, tableOffset);
            if (!count) {
                return std::nullopt;
            }
            found.count = *count;
            found.body += 1 + width;
        }
        if (itemSize != 0 && found.count > (tableOffset - found.body) / itemSize) {
            return std::nullopt;
        }
        return found;
    }

    // The bytes of one counted item of a kind (for a dictionary, of a key and
    // value pair); 0 for kinds whose marker holds no count the walk needs.
    std::size_t itemWidth(std::uint8_t kind) const {
        switch (kind) {
        case kASCIIString: return 1;
        case kUTF16String: return 2;
        case kArray:
        case kOrderedSet:
        case kSet: return layout_.referenceSize;
        case kDictionary: return 2 * layout_.referenceSize;
        default: return 0;
        }
    }

    static bool isContainer(std::uint8_t kind) {
        return kind == kArray || kind == kOrderedSet || kind == kSet || kind == kDictionary;
    }

    static bool isString(std::uint8_t kind) { return kind == kASCIIString || kind == kUTF16String; }

    std::span<const std::uint8_t> asciiText(const Object& string) const {
        return bytes_.subspan(string.body, static_cast<std::size_t>(string.count));
    }

    std::uint16_t utf16Unit(const Object& string, std::uint64_t index) const {
        const std::size_t at = string.body + static_cast<std::size_t>(index) * 2;
        return static_cast<std::uint16_t>((bytes_[at] << 8) | bytes_[at + 1]);
    }

    Text textOf(const Object& string) const {
        if (string.kind == kASCIIString) {
            const auto text = asciiText(string);
            return std::find(text.begin(), text.end(), std::uint8_t{0}) == text.end() ? Text::asItStands
                                                                                      : Text::holdingNul;
        }
        if (string.count == 0) {
            return Text::unreadable;
        }
        bool pendingHigh = false;
        bool nul = false;
        for (std::uint64_t i = 0; i < string.count; ++i) {
            const std::uint16_t unit = utf16Unit(string, i);
            const bool high = isHighSurrogate(unit);
            if (isLowSurrogate(unit) != pendingHigh || (pendingHigh && high)) {
                return Text::unreadable;
            }
            nul = nul || unit == 0;
            pendingHigh = high;
        }
        if (pendingHigh) {
            return Text::unreadable;
        }
        return nul ? Text::holdingNul : Text::asItStands;
    }

    // A string's text in UTF-8 (U+0000 as a NUL byte); UTF-16 well-formed.
    std::string utf8Text(const Object& string) const {
        if (string.kind == kASCIIString) {
            const auto text = asciiText(string);
            return std::string(text.begin(), text.end());
        }
        std::string text;
        for (std::uint64_t i = 0; i < string.count; ++i) {
            char32_t point = utf16Unit(string, i);
            if (isHighSurrogate(static_cast<std::uint16_t>(point))) {
                point = 0x10000 + ((point - 0xD800) << 10) + (utf16Unit(string, ++i) - 0xDC00u);
            }
            appendUTF8(text, point);
        }
        return text;
    }

    // A value that is no container. ASCII text holding NUL, which libplist
    // would end there, is handed to it in UTF-16 form (read whole), when each
    // of its bytes is ASCII: no UTF-16 text holds other bytes as they are.
    bool takeValue(std::uint64_t index, const Object& value) {
        if (!isString(value.kind)) {
            return true;
        }
        const Text text = textOf(value);
        if (text != Text::holdingNul || value.kind == kUTF16String) {
            return text != Text::unreadable;
        }
        const auto ascii = asciiText(value);
        if (std::any_of(ascii.begin(), ascii.end(), [](std::uint8_t byte) { return byte > 0x7F; })) {
            return false;
        }
        std::string utf16 = objectMarker(kUTF16String, value.count);
        for (const std::uint8_t byte : ascii) {
            utf16.push_back('\0');
            utf16.push_back(static_cast<char>(byte));
        }
        replacements_.insert_or_assign(index, std::move(utf16));
        return true;
    }

    Key keyOf(std::uint64_t index) {
        Memo& memo = memo_[static_cast<std::size_t>(index)];
        if (!memo.keyChecked) {
            const auto key = object(index);
            if (!key || !isString(key->kind)) {
                return Key::unusable;
            }
            const Text text = textOf(*key);
            if (text == Text::unreadable) {
                return Key::unusable;
            }
            memo.keyChecked = true;
            memo.keyHoldsNul = text == Text::holdingNul;
        }
        return memo.keyHoldsNul ? Key::leftOut : Key::readable;
    }

    // Leaves the entry at `position` out of the dictionary being walked.
    void leaveOut(const Frame& dictionary, std::uint64_t position, std::uint64_t key) {
        leftOut_[dictionary.object].push_back(position);
        Memo& memo = memo_[static_cast<std::size_t>(key)];
        if (!memo.keyReported) {
            memo.keyReported = true;
            leftOutKeys_.push_back(utf8Text(*object(key)));
        }
    }

    // A dictionary's object without the entries at `positions` (ascending).
    std::string dictionaryWithout(std::uint64_t index, const std::vector<std::uint64_t>& positions) const {
        const Object dictionary = *object(index);
        const std::size_t width = layout_.referenceSize;
        std::string rebuilt = objectMarker(kDictionary, dictionary.count - positions.size());
        for (const std::uint64_t half : {std::uint64_t{0}, dictionary.count}) {  // the keys, then the values
            auto leftOut = positions.begin();
            for (std::uint64_t entry = 0; entry < dictionary.count; ++entry) {
                if (leftOut != positions.end() && *leftOut == entry) {
                    ++leftOut;
                    continue;
                }
                const auto reference =
                    bytes_.subspan(dictionary.body + static_cast<std::size_t>(half + entry) * width, width);
                rebuilt.append(reference.begin(), reference.end());
            }
        }
        return rebuilt;
    }

    BinaryReading reading() {
        for (const auto& [index, positions] : leftOut_) {
            replacements_.insert_or_assign(index, dictionaryWithout(index, positions));
        }
        BinaryReading result;
        if (!replacements_.empty()) {
            result.amended = withObjectsReplaced(bytes_, layout_, replacements_);
        }
        result.leftOutKeys = std::move(leftOutKeys_);
        return result;
    }

    // Adds a finished child's tree to its parent; false past a limit.
    bool addChild(Frame& parent, const Memo& child) const {
        parent.childLevels = std::max(parent.childLevels, child.levels);
        parent.values += child.values;
        return parent.values <= limits_.values;
    }

    // Walks the tree from the top object depth first, each object once:
    // a finished object's levels and values are reused wherever it is
    // referenced again.
    bool walk(std::uint64_t top) {
        std::vector<Frame> path;
        // A container goes on the path; anything else is finished at once.
        auto enter = [&](std::uint64_t index) -> bool {
            const auto extent = object(index);
            if (!extent) {
                return false;
            }
            Memo& memo = memo_[static_cast<std::size_t>(index)];
            if (isContainer(extent->kind)) {
                if (path.size() >= limits_.levels) {
                    return false;
                }
                memo.open = true;
                path.push_back(Frame{index, *extent});
                return true;
            }
            if (!takeValue(index, *extent)) {
                return false;
            }
            memo.done = true;
            memo.levels = 1;
            memo.values = 1;
            return true;
        };
        if (!enter(top)) {
            return false;
        }
        while (!path.empty()) {
            Frame& frame = path.back();
            const bool dictionary = frame.extent.kind == kDictionary;
            if (frame.next == frame.extent.count * (dictionary ? 2 : 1)) {
                if (frame.childLevels + std::size_t{1} > limits_.levels) {
                    return false;
                }
                Memo& memo = memo_[static_cast<std::size_t>(frame.object)];
                memo.open = false;
                memo.done = true;
                memo.levels = static_cast<std::uint16_t>(frame.childLevels + 1);
                memo.values = static_cast<std::uint32_t>(frame.values);
                path.pop_back();
                if (!path.empty() && !addChild(path.back(), memo)) {
                    return false;
                }
                continue;
            }
            const std::uint64_t position = frame.next++;
            const std::size_t at =
                frame.extent.body + static_cast<std::size_t>(position) * layout_.referenceSize;
            const bool isKey = dictionary && position < frame.extent.count;
            const std::uint64_t child = *bigEndian(at, layout_.referenceSize, layout_.tableOffset);
            if (child >= layout_.objectCount) {
                return false;
            }
            if (isKey) {
                const Key key = keyOf(child);
                if (key == Key::unusable || !addChild(frame, Memo{.values = 1, .levels = 1})) {
                    return false;
                }
                if (key == Key::leftOut) {
                    leaveOut(frame, position, child);
                }
                continue;
            }
            const Memo& known = memo_[static_cast<std::size_t>(child)];
            if (known.open) {
                return false;  // a cycle
            }
            if (!known.done && !enter(child)) {
                return false;
            }
            // A container just entered is walked next; anything else is done.
            if (known.done && !addChild(path.back(), known)) {
                return false;
            }
        }
        return true;
    }

    std::span<const std::uint8_t> bytes_;
    Limits limits_;
    BinaryLayout layout_;
    std::vector<Memo> memo_;
    // Objects handed to libplist in another form, by index.
    std::map<std::uint64_t, std::string> replacements_;
    // The dictionaries with entries left out, and those entries' positions.
    std::map<std::uint64_t, std::vector<std::uint64_t>> leftOut_;
    std::vector<std::string> leftOutKeys_;
};

}  // namespace

std::optional<BinaryReading> screenBinary(std::span<const std::uint8_t> bytes, const Limits& limits) {
    return BinaryScreen(bytes, limits).run();
}

}  // namespace qf::plist_screen
