/*
 * Turns event descriptors into script values and back. A Conversion walks a descriptor tree:
 * record and list call value for each item, and value calls record and list again for nested ones.
 * All of them share one leftOut_ flag, so wellFormedUserDefinedRecordWithDescriptor sees a skipped
 * item at any depth. Each public reader starts a fresh Conversion, and only the well-formed
 * variant reads the flag. The writers need no Conversion: descriptorWithObject picks a kind and
 * recurses through userListDescriptor, and record values are always written as text.
 */
#include "platform/core/descriptor_conversion.h"

#include <cstring>

#include "platform/core/file_url.h"
#include "platform/core/system_log.h"

namespace qf {
namespace {

// The bytes of a descriptor that converts to raw data: raw data as it is,
// Booleans and doubles as their bytes in memory; a typed record has none.
EventDescriptor::Bytes rawBytes(const EventDescriptor& descriptor) {
    // Raw bytes are copied whole; only when there are none are the Boolean and then the real
    // reading tried. A Boolean gives one byte, 1 or 0; a double gives its sizeof(double) bytes in
    // host order, as memcpy copies them.
    if (const auto* raw = descriptor.bytes()) return *raw;
    if (const auto flag = descriptor.booleanValue()) return {static_cast<std::uint8_t>(*flag ? 1 : 0)};
    if (const auto real = descriptor.realValue()) {
        EventDescriptor::Bytes out(sizeof(double));
        std::memcpy(out.data(), &*real, sizeof(double));
        return out;
    }
    return {};
}

// One conversion of a descriptor and what it holds. What does not convert is
// left out, and the conversion remembers that it left something out.
class Conversion {
public:
    ScriptValue::Dictionary record(const EventDescriptor& record);
    ScriptValue::Array list(const EventDescriptor& list);
    std::optional<ScriptValue> value(const EventDescriptor& descriptor);

    // Whether anything given was not converted: user fields that are no list,
    // an odd last item, a key that is not text, or a value (in a record or a
    // list) that converts to nothing.
    bool leftSomethingOut() const { return leftOut_; }

private:
    // Only ever set, never cleared, so a skip inside a nested record or list is still seen after
    // that call returns.
    bool leftOut_ = false;
};

ScriptValue::Dictionary Conversion::record(const EventDescriptor& record) {
    ScriptValue::Dictionary dictionary;
    const EventDescriptor* fields = record.find(Keyword::userFields);
    if (fields == nullptr) return dictionary;  // a record without user fields
    const EventDescriptor::List* items = fields->listItems();
    if (items == nullptr) {
        leftOut_ = true;
        return dictionary;
    }
    // Pairs are read while a key and its value both remain. With five items, i takes 0 and 2, the
    // fifth item is never read, and the odd count alone marks the conversion.
    if (items->size() % 2 != 0) leftOut_ = true;
    for (std::size_t i = 0; i + 1 < items->size(); i += 2) {
        const std::string* key = (*items)[i].stringValue();
        auto item = value((*items)[i + 1]);
        if (key != nullptr && item) {
            // A key that appears twice keeps the value of its later pair.
            dictionary.insert_or_assign(*key, std::move(*item));
        } else {
            leftOut_ = true;
        }
    }
    return dictionary;
}

ScriptValue::Array Conversion::list(const EventDescriptor& list) {
    ScriptValue::Array array;
    if (const EventDescriptor::List* items = list.listItems()) {
        array.reserve(items->size());
        for (const EventDescriptor& item : *items) {
            if (auto converted = value(item)) {
                array.push_back(std::move(*converted));
            } else {
                leftOut_ = true;
            }
        }
    }
    return array;
}

std::optional<ScriptValue> Conversion::value(const EventDescriptor& descriptor) {
    using Kind = EventDescriptor::Kind;
    switch (descriptor.kind()) {
    case Kind::record:
        // Only a record of type DescType::record becomes a dictionary; a record of any other type
        // breaks out to the raw-data path below.
        if (descriptor.type() == DescType::record) return ScriptValue(record(descriptor));
        break;
    case Kind::list: return ScriptValue(list(descriptor));
    case Kind::integer: return ScriptValue(*descriptor.integerValue());
    case Kind::text: return ScriptValue(*descriptor.stringValue());
    case Kind::fileURL: {
        auto url = urlValue(descriptor);
        // A file URL whose text fails isURL is the only case that gives nothing; record and list
        // then count it as left out.
        if (!url) return std::nullopt;
        return ScriptValue(ScriptValue::URL{std::move(*url)});
    }
    case Kind::boolean:
    case Kind::real:
    case Kind::data: break;
    }
    // Booleans, reals, raw data and records of other types all end here: each is logged and kept
    // as raw bytes tagged with the descriptor's four-character type.
    systemLog("Creating NSData for AE desc type " + fourCharString(descriptor.type()) + ".");
    return ScriptValue(ScriptValue::Data{descriptor.type(), rawBytes(descriptor)});
}

}  // namespace

ScriptValue::Dictionary userDefinedRecordWithDescriptor(const EventDescriptor& record) {
    return Conversion().record(record);
}

std::optional<ScriptValue::Dictionary> wellFormedUserDefinedRecordWithDescriptor(
    const EventDescriptor& record) {
    Conversion conversion;
    auto dictionary = conversion.record(record);
    // The dictionary is dropped when any pair, any nested item or the user-field list itself was
    // skipped.
    if (conversion.leftSomethingOut()) return std::nullopt;
    return dictionary;
}

EventDescriptor userDefinedRecordDescriptor(const ScriptValue::Dictionary& dictionary) {
    EventDescriptor::List items;
    items.reserve(dictionary.size() * 2);
    for (const auto& [key, value] : dictionary) {
        items.push_back(EventDescriptor::text(key));
        // Every value goes as the text of its description, so a nested array or dictionary reaches
        // the record as text, not as a list or record.
        items.push_back(EventDescriptor::text(value.description()));
    }
    return EventDescriptor::record({{Keyword::userFields, EventDescriptor::list(std::move(items))}});
}

ScriptValue::Array userListWithDescriptor(const EventDescriptor& list) { return Conversion().list(list); }

EventDescriptor userListDescriptor(const ScriptValue::Array& array) {
    EventDescriptor::List items;
    items.reserve(array.size());
    for (const ScriptValue& value : array) items.push_back(descriptorWithObject(value));
    return EventDescriptor::list(std::move(items));
}

EventDescriptor descriptorWithObject(const ScriptValue& value) {
    if (const auto* array = value.array()) return userListDescriptor(*array);
    if (const auto* dictionary = value.dictionary()) return userDefinedRecordDescriptor(*dictionary);
    if (const auto* text = value.string()) return EventDescriptor::text(*text);
    if (const auto* url = value.url()) return descriptorWithURL(url->text);
    return EventDescriptor::text(value.description());
}

std::optional<ScriptValue> objectValue(const EventDescriptor& descriptor) {
    return Conversion().value(descriptor);
}

EventDescriptor descriptorWithURL(const std::string& url) {
    return EventDescriptor::fileURL(escapingWhiteSpace(url));
}

std::optional<std::string> urlValue(const EventDescriptor& descriptor) {
    const std::string* text = descriptor.urlString();
    if (text == nullptr || !isURL(*text)) return std::nullopt;
    return *text;
}

}  // namespace qf
