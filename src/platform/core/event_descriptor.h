#pragma once

// Event descriptors: the typed values that scripting events carry between
// programs. A descriptor is one of
//   - text (UTF-8),
//   - an integer that keeps its width and signedness (8-bit unsigned; 16, 32
//     and 64 bits, signed or unsigned),
//   - a Boolean or a double,
//   - a list of descriptors,
//   - a record: descriptors keyed by four-character codes, each key at most
//     once, in order; a record of a type other than 'reco' is a typed record
//     (an object specifier is one of type 'obj '),
//   - a file URL (its text, as given),
//   - raw data labelled with a four-character type (type, enumeration,
//     property, keyword and ordinal codes and the null descriptor are raw data
//     too).
// Every descriptor has a four-character type. Plain values; no Qt.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qf {

// A four-character code: the characters' bytes with the first in the highest
// byte ('utxt' is 0x75747874).
using FourCharCode = std::uint32_t;

constexpr FourCharCode fourCharCode(const char (&text)[5]) {
    return static_cast<FourCharCode>(static_cast<unsigned char>(text[0])) << 24 |
           static_cast<FourCharCode>(static_cast<unsigned char>(text[1])) << 16 |
           static_cast<FourCharCode>(static_cast<unsigned char>(text[2])) << 8 |
           static_cast<FourCharCode>(static_cast<unsigned char>(text[3]));
}

// The code's four characters (its bytes, first the highest).
std::string fourCharString(FourCharCode code);
// The code of text when it is exactly four printable ASCII characters.
std::optional<FourCharCode> fourCharCodeFromString(std::string_view text);

// Descriptor types.
namespace DescType {
inline constexpr FourCharCode unicodeText = fourCharCode("utxt");
inline constexpr FourCharCode utf8Text = fourCharCode("utf8");
inline constexpr FourCharCode uint8 = fourCharCode("ubyt");
inline constexpr FourCharCode int16 = fourCharCode("shor");
inline constexpr FourCharCode uint16 = fourCharCode("ushr");
inline constexpr FourCharCode int32 = fourCharCode("long");
inline constexpr FourCharCode uint32 = fourCharCode("magn");
inline constexpr FourCharCode int64 = fourCharCode("comp");
inline constexpr FourCharCode uint64 = fourCharCode("ucom");
inline constexpr FourCharCode boolean = fourCharCode("bool");
inline constexpr FourCharCode ieee64 = fourCharCode("doub");
inline constexpr FourCharCode list = fourCharCode("list");
inline constexpr FourCharCode record = fourCharCode("reco");
inline constexpr FourCharCode fileURL = fourCharCode("furl");
inline constexpr FourCharCode objectSpecifier = fourCharCode("obj ");
inline constexpr FourCharCode typeCode = fourCharCode("type");
inline constexpr FourCharCode enumerated = fourCharCode("enum");
inline constexpr FourCharCode property = fourCharCode("prop");
inline constexpr FourCharCode keyword = fourCharCode("keyw");
inline constexpr FourCharCode absoluteOrdinal = fourCharCode("abso");
inline constexpr FourCharCode null = fourCharCode("null");
}  // namespace DescType

// Keys of records and events.
namespace Keyword {
inline constexpr FourCharCode directObject = fourCharCode("----");
inline constexpr FourCharCode userFields = fourCharCode("usrf");
inline constexpr FourCharCode errorNumber = fourCharCode("errn");
inline constexpr FourCharCode errorString = fourCharCode("errs");
inline constexpr FourCharCode interactLevel = fourCharCode("inte");
inline constexpr FourCharCode desiredClass = fourCharCode("want");
inline constexpr FourCharCode container = fourCharCode("from");
inline constexpr FourCharCode keyForm = fourCharCode("form");
inline constexpr FourCharCode keyData = fourCharCode("seld");
inline constexpr FourCharCode data = fourCharCode("data");
}  // namespace Keyword

class EventDescriptor {
public:
    struct Field;
    using List = std::vector<EventDescriptor>;
    using Record = std::vector<Field>;
    using Bytes = std::vector<std::uint8_t>;
    using Integer = std::variant<std::uint8_t, std::int16_t, std::uint16_t, std::int32_t, std::uint32_t,
                                 std::int64_t, std::uint64_t>;

    enum class Kind { text, integer, boolean, real, list, record, fileURL, data };

    // The null descriptor: raw data of type 'null' without bytes.
    EventDescriptor();

    static EventDescriptor text(std::string utf8);
    static EventDescriptor integer(Integer value);
    static EventDescriptor boolean(bool value);
    static EventDescriptor real(double value);
    // (The empty list and record are overloads rather than default arguments:
    // a default List or Record would need Field complete here.)
    static EventDescriptor list();
    static EventDescriptor list(List items);
    static EventDescriptor record();
    static EventDescriptor record(Record fields, FourCharCode type = DescType::record);
    static EventDescriptor fileURL(std::string url);
    static EventDescriptor data(FourCharCode type, Bytes bytes);
    // Raw data of four bytes naming a code: a class or type ('type'), an
    // enumerator ('enum') or an ordinal such as every ('abso').
    static EventDescriptor typeCode(FourCharCode code);
    static EventDescriptor enumerated(FourCharCode code);
    static EventDescriptor ordinal(FourCharCode code);

    Kind kind() const;
    FourCharCode type() const { return type_; }
    bool isNull() const;

    // The payload of the descriptor's own kind; empty (or nullptr) for any other.
    const std::string* stringValue() const;
    std::optional<Integer> integerValue() const;
    std::optional<bool> booleanValue() const;
    std::optional<double> realValue() const;
    const List* listItems() const;
    const Record* recordFields() const;
    const std::string* urlString() const;
    const Bytes* bytes() const;
    // The code of raw data of exactly four bytes that names one: of type
    // 'type', 'enum', 'prop', 'keyw' or 'abso'.
    std::optional<FourCharCode> codeValue() const;

    // Record fields: the value under key (nullptr when absent or not a
    // record), and setting one (replacing the value under key, else appended).
    const EventDescriptor* find(FourCharCode key) const;
    void set(FourCharCode key, EventDescriptor value);

    friend bool operator==(const EventDescriptor&, const EventDescriptor&) = default;

private:
    struct Text {
        std::string value;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct URL {
        std::string value;
        friend bool operator==(const URL&, const URL&) = default;
    };
    // Alternatives in the order of Kind.
    using Value = std::variant<Text, Integer, bool, double, List, Record, URL, Bytes>;

    EventDescriptor(FourCharCode type, Value value);  // defined once Field is complete

    FourCharCode type_;
    Value value_;
};

struct EventDescriptor::Field {
    FourCharCode key = 0;
    EventDescriptor value;
    friend bool operator==(const Field&, const Field&) = default;
};

inline EventDescriptor::EventDescriptor(FourCharCode type, Value value)
    : type_(type), value_(std::move(value)) {}

// The descriptor type of an integer of this width and signedness.
FourCharCode integerType(const EventDescriptor::Integer& value);

// How a script names an object of the application: a record of type 'obj '
// with the class of the object wanted ('want', a type code), its container
// ('from': another specifier, or the null descriptor for the application),
// the form of the key ('form', an enumerator such as 'ID  ') and the key
// itself ('seld'). The key forms:
//   'prop'  a property of the container: 'want' is 'prop', 'seld' the
//           property's code (of type 'prop' or 'type');
//   'ID  '  the element with that unique ID;
//   'indx'  the element at an integer position (1 the first, -1 the last), or
//           every element ('seld' the ordinal 'all ' of type 'abso');
//   'name'  the first element with that name.
struct ObjectSpecifier {
    static constexpr FourCharCode propertyForm = fourCharCode("prop");
    static constexpr FourCharCode uniqueIDForm = fourCharCode("ID  ");
    static constexpr FourCharCode indexForm = fourCharCode("indx");
    static constexpr FourCharCode nameForm = fourCharCode("name");
    // The class a property specifier wants, and the ordinal of every element.
    static constexpr FourCharCode propertyClass = fourCharCode("prop");
    static constexpr FourCharCode every = fourCharCode("all ");

    FourCharCode desiredClass = 0;
    EventDescriptor container;
    FourCharCode keyForm = 0;
    EventDescriptor keyData;

    EventDescriptor descriptor() const;
    // nullopt unless descriptor is an 'obj ' record with the four fields in
    // their forms.
    static std::optional<ObjectSpecifier> fromDescriptor(const EventDescriptor& descriptor);

    friend bool operator==(const ObjectSpecifier&, const ObjectSpecifier&) = default;
};

}  // namespace qf
