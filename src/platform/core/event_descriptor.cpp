/*
 * Builds and reads event descriptors. Each factory pairs a four-character type with one
 * alternative of the value variant, and each accessor uses std::get_if, so asking for the wrong
 * kind yields nullptr or nullopt rather than throwing. Four-character codes convert to and from
 * text and to four bytes, highest first; type, enumeration and ordinal codes are stored that way
 * as raw data, and codeValue reads them back. Records are vectors of fields searched linearly.
 * ObjectSpecifier maps its four members to and from an 'obj ' record and checks the container
 * chain recursively.
 */
#include "platform/core/event_descriptor.h"

#include <algorithm>

namespace qf {

// Takes the bytes from highest to lowest, so 0x75747874 gives "utxt". Bytes outside printable
// ASCII are kept as they are, so the result need not be accepted by fourCharCodeFromString.
std::string fourCharString(FourCharCode code) {
    return {static_cast<char>(code >> 24 & 0xFF), static_cast<char>(code >> 16 & 0xFF),
            static_cast<char>(code >> 8 & 0xFF), static_cast<char>(code & 0xFF)};
}

std::optional<FourCharCode> fourCharCodeFromString(std::string_view text) {
    if (text.size() != 4) return std::nullopt;
    FourCharCode code = 0;
    for (const char c : text) {
        // Rejects control characters and anything above '~', including bytes with the high bit
        // set, which are negative where char is signed.
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        // Each character shifts the earlier ones up a byte, so the first ends in the highest byte:
        // "abcd" gives 0x61626364.
        code = code << 8 | static_cast<unsigned char>(c);
    }
    return code;
}

// The table follows the order of the Integer variant's alternatives, so index() picks the type
// directly: an int32_t is alternative 3 and gives DescType::int32. Reordering either one breaks
// the mapping.
FourCharCode integerType(const EventDescriptor::Integer& value) {
    static constexpr FourCharCode types[] = {DescType::uint8, DescType::int16,  DescType::uint16,
                                             DescType::int32, DescType::uint32, DescType::int64,
                                             DescType::uint64};
    return types[value.index()];
}

namespace {

EventDescriptor::Bytes codeBytes(FourCharCode code) {
    // Uses the same byte order as fourCharString, so codeValue reassembles exactly the code given
    // here.
    return {static_cast<std::uint8_t>(code >> 24), static_cast<std::uint8_t>(code >> 16 & 0xFF),
            static_cast<std::uint8_t>(code >> 8 & 0xFF), static_cast<std::uint8_t>(code & 0xFF)};
}

}  // namespace

// Empty Bytes, not just the 'null' type, is what isNull requires.
EventDescriptor::EventDescriptor() : type_(DescType::null), value_(Bytes{}) {}

EventDescriptor EventDescriptor::text(std::string utf8) {
    return {DescType::unicodeText, Text{std::move(utf8)}};
}

EventDescriptor EventDescriptor::integer(Integer value) { return {integerType(value), value}; }

EventDescriptor EventDescriptor::boolean(bool value) { return {DescType::boolean, value}; }

EventDescriptor EventDescriptor::real(double value) { return {DescType::ieee64, value}; }

EventDescriptor EventDescriptor::list() { return list(List{}); }

EventDescriptor EventDescriptor::list(List items) { return {DescType::list, std::move(items)}; }

EventDescriptor EventDescriptor::record() { return record(Record{}); }

EventDescriptor EventDescriptor::record(Record fields, FourCharCode type) {
    return {type, std::move(fields)};
}

EventDescriptor EventDescriptor::fileURL(std::string url) { return {DescType::fileURL, URL{std::move(url)}}; }

// The type is not checked against the payload: a type of 'utxt' given here still makes a
// descriptor of kind data.
EventDescriptor EventDescriptor::data(FourCharCode type, Bytes bytes) { return {type, std::move(bytes)}; }

EventDescriptor EventDescriptor::typeCode(FourCharCode code) {
    return data(DescType::typeCode, codeBytes(code));
}

EventDescriptor EventDescriptor::enumerated(FourCharCode code) {
    return data(DescType::enumerated, codeBytes(code));
}

EventDescriptor EventDescriptor::ordinal(FourCharCode code) {
    return data(DescType::absoluteOrdinal, codeBytes(code));
}

// Relies on the Value alternatives being declared in the same order as Kind.
EventDescriptor::Kind EventDescriptor::kind() const { return static_cast<Kind>(value_.index()); }

bool EventDescriptor::isNull() const {
    const Bytes* raw = bytes();
    // A descriptor of type 'null' that holds a record, or that holds any bytes, is not null.
    return type_ == DescType::null && raw != nullptr && raw->empty();
}

const std::string* EventDescriptor::stringValue() const {
    const Text* text = std::get_if<Text>(&value_);
    return text != nullptr ? &text->value : nullptr;
}

std::optional<EventDescriptor::Integer> EventDescriptor::integerValue() const {
    if (const Integer* value = std::get_if<Integer>(&value_)) return *value;
    return std::nullopt;
}

std::optional<bool> EventDescriptor::booleanValue() const {
    if (const bool* value = std::get_if<bool>(&value_)) return *value;
    return std::nullopt;
}

std::optional<double> EventDescriptor::realValue() const {
    if (const double* value = std::get_if<double>(&value_)) return *value;
    return std::nullopt;
}

const EventDescriptor::List* EventDescriptor::listItems() const { return std::get_if<List>(&value_); }

const EventDescriptor::Record* EventDescriptor::recordFields() const { return std::get_if<Record>(&value_); }

const std::string* EventDescriptor::urlString() const {
    const URL* url = std::get_if<URL>(&value_);
    return url != nullptr ? &url->value : nullptr;
}

const EventDescriptor::Bytes* EventDescriptor::bytes() const { return std::get_if<Bytes>(&value_); }

std::optional<FourCharCode> EventDescriptor::codeValue() const {
    const Bytes* raw = bytes();
    const bool namesCode = type_ == DescType::typeCode || type_ == DescType::enumerated ||
                           type_ == DescType::property || type_ == DescType::keyword ||
                           type_ == DescType::absoluteOrdinal;
    // All three conditions must hold. A record of type 'type', or five bytes of type 'enum',
    // yields nullopt.
    if (raw == nullptr || raw->size() != 4 || !namesCode) return std::nullopt;
    return static_cast<FourCharCode>((*raw)[0]) << 24 | static_cast<FourCharCode>((*raw)[1]) << 16 |
           static_cast<FourCharCode>((*raw)[2]) << 8 | static_cast<FourCharCode>((*raw)[3]);
}

const EventDescriptor* EventDescriptor::find(FourCharCode key) const {
    const Record* fields = recordFields();
    if (fields == nullptr) return nullptr;
    // Returns the first match in field order. set keeps each key at most once, so the first match
    // is the only one.
    const auto found =
        std::find_if(fields->begin(), fields->end(), [key](const Field& f) { return f.key == key; });
    return found != fields->end() ? &found->value : nullptr;
}

void EventDescriptor::set(FourCharCode key, EventDescriptor value) {
    Record* fields = std::get_if<Record>(&value_);
    // Does nothing on a descriptor that is not a record, silently.
    if (fields == nullptr) return;
    const auto found =
        std::find_if(fields->begin(), fields->end(), [key](const Field& f) { return f.key == key; });
    if (found != fields->end()) {
        // Replacing in place keeps the field's position; new keys go to the end.
        found->value = std::move(value);
    } else {
        fields->push_back({key, std::move(value)});
    }
}

EventDescriptor ObjectSpecifier::descriptor() const {
    // Writes the fields in the order want, from, form, seld. The class is stored as a 'type' code
    // and the form as an 'enum' code.
    return EventDescriptor::record({{Keyword::desiredClass, EventDescriptor::typeCode(desiredClass)},
                                    {Keyword::container, container},
                                    {Keyword::keyForm, EventDescriptor::enumerated(keyForm)},
                                    {Keyword::keyData, keyData}},
                                   DescType::objectSpecifier);
}

std::optional<ObjectSpecifier> ObjectSpecifier::fromDescriptor(const EventDescriptor& descriptor) {
    if (descriptor.kind() != EventDescriptor::Kind::record ||
        descriptor.type() != DescType::objectSpecifier) {
        return std::nullopt;
    }
    const EventDescriptor* want = descriptor.find(Keyword::desiredClass);
    const EventDescriptor* from = descriptor.find(Keyword::container);
    const EventDescriptor* form = descriptor.find(Keyword::keyForm);
    const EventDescriptor* seld = descriptor.find(Keyword::keyData);
    if (want == nullptr || from == nullptr || form == nullptr || seld == nullptr) return std::nullopt;
    const auto desiredClass = want->codeValue();
    const auto keyForm = form->codeValue();
    // codeValue accepts any of five code types, so 'want' is checked to be of type 'type' as well.
    // The form may be any code-naming type, and 'seld' is taken unchecked.
    if (!desiredClass || !keyForm || want->type() != DescType::typeCode) return std::nullopt;
    // The container must be the null descriptor or another valid specifier. The recursion checks
    // the whole chain, one call per level of nesting.
    if (!from->isNull() && !fromDescriptor(*from)) return std::nullopt;
    return ObjectSpecifier{*desiredClass, *from, *keyForm, *seld};
}

}  // namespace qf
