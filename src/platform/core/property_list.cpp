#include "platform/core/property_list.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <plist/plist.h>

#include "platform/core/atomic_file.h"
#include "platform/core/property_list_screen.h"
#include "platform/core/regular_file.h"
#include "platform/core/system_log.h"
#include "platform/core/utf8.h"

namespace qf {
namespace {

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<std::remove_pointer_t<plist_t>, PlistDeleter>;

struct XmlBufferDeleter {
    void operator()(char* buffer) const { plist_to_xml_free(buffer); }
};
struct BinaryBufferDeleter {
    void operator()(char* buffer) const { plist_to_bin_free(buffer); }
};
// Keys and dictionary iterators that libplist hands out for free().
struct CFreeDeleter {
    void operator()(void* memory) const { std::free(memory); }
};

struct LocaleDeleter {
    void operator()(locale_t locale) const { freelocale(locale); }
};
using LocalePtr = std::unique_ptr<std::remove_pointer_t<locale_t>, LocaleDeleter>;

// libplist reads and writes numbers with the C library's locale-dependent
// conversions: under a locale with a decimal comma (which a GUI application
// takes from the environment) "3.5" would read as 3. Every libplist call runs
// with the "C" locale on its own thread, leaving the process locale alone.
class ScopedCLocale {
public:
    ScopedCLocale() : locale_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr))) {
        if (locale_) {
            previous_ = uselocale(locale_.get());
        }
    }
    ~ScopedCLocale() {
        if (locale_) {
            uselocale(previous_);
        }
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    LocalePtr locale_;
    locale_t previous_ = nullptr;
};

// Seconds between the Unix epoch and 2001-01-01, the property-list epoch.
constexpr std::int64_t kReferenceDateOffset = 978307200;
// Nesting deeper than this is refused rather than risking the stack.
constexpr int kMaxDepth = 512;
// Larger lists are refused unread; no list the application keeps comes near.
constexpr std::size_t kMaxBytes = std::size_t{16} << 20;
// A binary list may expand to as many values as it has bytes (a list that
// shares no container has fewer), or to this many when it is smaller.
constexpr std::size_t kMinValueBudget = std::size_t{1} << 16;

std::optional<PropertyValue> fromNode(plist_t node, int depth);

std::optional<PropertyValue> arrayFromNode(plist_t node, int depth) {
    PropertyValue::Array items;
    const std::uint32_t count = plist_array_get_size(node);
    items.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto item = fromNode(plist_array_get_item(node, i), depth + 1);
        if (!item) {
            return std::nullopt;
        }
        items.push_back(std::move(*item));
    }
    return PropertyValue(std::move(items));
}

std::optional<PropertyValue> dictionaryFromNode(plist_t node, int depth) {
    PropertyValue::Dictionary members;
    plist_dict_iter rawIter = nullptr;
    plist_dict_new_iter(node, &rawIter);
    std::unique_ptr<void, CFreeDeleter> iter(rawIter);
    for (;;) {
        char* rawKey = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iter.get(), &rawKey, &value);
        std::unique_ptr<char, CFreeDeleter> key(rawKey);
        if (value == nullptr) {
            break;
        }
        if (!key) {
            return std::nullopt;
        }
        auto member = fromNode(value, depth + 1);
        if (!member) {
            return std::nullopt;
        }
        members.insert_or_assign(std::string(key.get()), std::move(*member));
    }
    return PropertyValue(std::move(members));
}

std::optional<PropertyValue> fromNode(plist_t node, int depth) {
    if (node == nullptr || depth > kMaxDepth) {
        return std::nullopt;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return PropertyValue(value != 0);
    }
    case PLIST_UINT: {
        std::uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return PropertyValue(static_cast<std::int64_t>(value));  // stored two's complement
    }
    case PLIST_UID: {
        std::uint64_t value = 0;
        plist_get_uid_val(node, &value);
        return PropertyValue(static_cast<std::int64_t>(value));
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return PropertyValue(value);
    }
    case PLIST_STRING: {
        std::uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return PropertyValue(text ? std::string(text, static_cast<std::size_t>(length)) : std::string());
    }
    case PLIST_DATA: {
        std::uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* begin = reinterpret_cast<const std::uint8_t*>(bytes);
        return PropertyValue(bytes ? PropertyValue::Data(begin, begin + length) : PropertyValue::Data());
    }
    case PLIST_DATE: {
        std::int32_t seconds = 0;
        std::int32_t fraction = 0;
        plist_get_date_val(node, &seconds, &fraction);
        // libplist 2.2 splits a binary date before 2001 into its whole
        // seconds toward zero and the magnitude of the fraction: the fraction
        // lies on the earlier side. (Within the last second before 2001 the
        // sign is lost: such a date reads as the same distance after 2001.)
        if (seconds < 0 && fraction > 0) {
            fraction = -fraction;
        }
        // A binary date beyond 32-bit seconds comes out of libplist with any
        // microseconds at all: clamp it as the writers do.
        using std::chrono::microseconds;
        const auto earliest =
            std::chrono::seconds(kReferenceDateOffset + std::numeric_limits<std::int32_t>::min());
        const auto latest =
            std::chrono::seconds(kReferenceDateOffset + std::numeric_limits<std::int32_t>::max()) +
            microseconds(999'999);
        const auto sinceEpoch = std::clamp<microseconds>(
            std::chrono::seconds(kReferenceDateOffset + seconds) + microseconds(fraction), earliest, latest);
        return PropertyValue(
            PropertyValue::Date(std::chrono::duration_cast<PropertyValue::Date::duration>(sinceEpoch)));
    }
    case PLIST_ARRAY: return arrayFromNode(node, depth);
    case PLIST_DICT: return dictionaryFromNode(node, depth);
    default: return std::nullopt;
    }
}

// The formats libplist writes. Its binary writer converts text to UTF-16 and
// shortens or empties text that is not UTF-8; its XML writer copies the bytes.
enum class Format { xml, binary };

// Whether a string or key can be written as it is: no format holds U+0000
// (libplist would end the text there), binary needs UTF-8, and XML holds only
// the characters XML 1.0 allows (its writer copies the bytes as they are, and
// the file it makes would be no XML any reader takes).
bool isWritableText(const std::string& text, Format format) {
    return format == Format::xml ? isXMLText(text)
                                 : text.find('\0') == std::string::npos && isValidUTF8(text);
}

// Whether the XML writer takes value `depth` levels below the list's top.
bool isWritableAsXML(const PropertyValue& value, int depth) {
    if (depth > kMaxDepth) {
        return false;
    }
    if (const auto* text = value.string()) {
        return isWritableText(*text, Format::xml);
    }
    if (const auto* array = value.array()) {
        return std::all_of(array->begin(), array->end(),
                           [depth](const PropertyValue& item) { return isWritableAsXML(item, depth + 1); });
    }
    if (const auto* dictionary = value.dictionary()) {
        return std::all_of(dictionary->begin(), dictionary->end(), [depth](const auto& member) {
            return isWritableText(member.first, Format::xml) && isWritableAsXML(member.second, depth + 1);
        });
    }
    return true;
}

PlistPtr toNode(const PropertyValue& value, Format format, int depth) {
    if (depth > kMaxDepth) {
        return nullptr;
    }
    switch (value.type()) {
    case PropertyValue::Type::string:
        if (!isWritableText(*value.string(), format)) {
            return nullptr;
        }
        return PlistPtr(plist_new_string(value.string()->c_str()));
    case PropertyValue::Type::integer:
        return PlistPtr(plist_new_uint(static_cast<std::uint64_t>(*value.integer())));
    case PropertyValue::Type::real: return PlistPtr(plist_new_real(*value.real()));
    case PropertyValue::Type::boolean: return PlistPtr(plist_new_bool(*value.boolean() ? 1 : 0));
    case PropertyValue::Type::data: {
        // libplist copies the bytes with memcpy, which needs a valid pointer
        // even for none: an empty vector's data() may be null.
        static constexpr char none = 0;
        const auto& bytes = *value.data();
        const char* start = bytes.empty() ? &none : reinterpret_cast<const char*>(bytes.data());
        return PlistPtr(plist_new_data(start, bytes.size()));
    }
    case PropertyValue::Type::date: {
        const auto sinceEpoch =
            std::chrono::duration_cast<std::chrono::microseconds>(value.date()->time_since_epoch());
        const std::int64_t micros = sinceEpoch.count() - kReferenceDateOffset * 1'000'000;
        std::int64_t seconds = micros / 1'000'000;
        std::int64_t fraction = micros % 1'000'000;
        if (fraction < 0) {
            fraction += 1'000'000;
            seconds -= 1;
        }
        seconds = std::clamp<std::int64_t>(seconds, std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max());
        if (format == Format::xml) {
            // XML holds whole seconds. libplist would round a date before
            // 2001 toward 2001; drop the fraction here so that every date
            // keeps the second it falls in.
            fraction = 0;
        }
        return PlistPtr(
            plist_new_date(static_cast<std::int32_t>(seconds), static_cast<std::int32_t>(fraction)));
    }
    case PropertyValue::Type::array: {
        PlistPtr array(plist_new_array());
        for (const auto& item : *value.array()) {
            PlistPtr child = toNode(item, format, depth + 1);
            if (!child) {
                return nullptr;
            }
            plist_array_append_item(array.get(), child.release());  // the array owns it now
        }
        return array;
    }
    case PropertyValue::Type::dictionary: {
        PlistPtr dict(plist_new_dict());
        for (const auto& [key, member] : *value.dictionary()) {
            PlistPtr child = toNode(member, format, depth + 1);
            if (!child || !isWritableText(key, format)) {
                return nullptr;
            }
            plist_dict_set_item(dict.get(), key.c_str(), child.release());  // the dict owns it now
        }
        return dict;
    }
    }
    return nullptr;
}

// The keys of entries left out of a list, logged each on a line up to this
// many; the rest are counted on one more.
constexpr std::size_t kLeftOutKeysLogged = 16;

void logLeftOutKeys(const std::vector<std::string>& keys, std::string_view source) {
    const std::string list = source.empty() ? "Property list" : "Property list " + std::string(source);
    for (std::size_t i = 0; i < keys.size() && i < kLeftOutKeysLogged; ++i) {
        systemLog(list + ": the entry under \"" + loggable(keys[i]) +
                  "\" was left out (a key holding U+0000 cannot be read)");
    }
    if (keys.size() > kLeftOutKeysLogged) {
        systemLog(list + ": " + std::to_string(keys.size() - kLeftOutKeysLogged) +
                  " more keys holding U+0000 were left out");
    }
}

// Parses a list read from `source` (a file's path; empty for bytes).
std::optional<PropertyValue> parse(std::span<const std::uint8_t> bytes, std::string_view source) {
    if (bytes.empty() || bytes.size() > kMaxBytes) {
        return std::nullopt;
    }
    // libplist is handed only bytes it can read without running out of stack
    // or memory or stopping the process, and that it reads whole (see
    // property_list_screen.h).
    const auto* data = reinterpret_cast<const char*>(bytes.data());
    const plist_screen::Limits limits{.levels = std::size_t{kMaxDepth} + 1,
                                      .values = std::max(bytes.size(), kMinValueBudget)};
    std::optional<plist_screen::BinaryReading> binary;
    if (plist_is_binary(data, static_cast<std::uint32_t>(bytes.size())) != 0) {
        binary = plist_screen::screenBinary(bytes, limits);
        if (!binary) {
            return std::nullopt;
        }
    } else if (!plist_screen::xmlIsReadable(std::string_view(data, bytes.size()), limits)) {
        return std::nullopt;
    }
    const std::string_view list =
        binary && binary->amended ? std::string_view(*binary->amended) : std::string_view(data, bytes.size());
    ScopedCLocale cLocale;
    plist_t raw = nullptr;
    plist_from_memory(list.data(), static_cast<std::uint32_t>(list.size()), &raw);
    PlistPtr root(raw);
    if (!root) {
        return std::nullopt;
    }
    auto value = fromNode(root.get(), 0);
    if (value && binary) {
        logLeftOutKeys(binary->leftOutKeys, source);
    }
    return value;
}

std::span<const std::uint8_t> asBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

std::optional<PropertyValue> parsePropertyList(std::span<const std::uint8_t> bytes) {
    return parse(bytes, {});
}

std::optional<PropertyValue> parsePropertyList(std::string_view bytes) { return parse(asBytes(bytes), {}); }

std::optional<PropertyValue> readPropertyList(const std::filesystem::path& file, std::error_code& error) {
    // A larger file is not read whole.
    const auto bytes = readWholeFile(file, error, kMaxBytes);
    if (!bytes) {
        return std::nullopt;
    }
    auto value = parse(asBytes(*bytes), file.string());
    if (!value) {
        error = FileReadError::damaged;
    }
    return value;
}

std::optional<PropertyValue> readPropertyList(const std::filesystem::path& file) {
    std::error_code ignored;
    return readPropertyList(file, ignored);
}

namespace {

// The value written by one of libplist's writers, freed by its own function.
template <class Deleter>
std::string writtenBy(const PropertyValue& value, Format format,
                      void (*write)(plist_t, char**, std::uint32_t*)) {
    ScopedCLocale cLocale;
    PlistPtr root = toNode(value, format, 0);
    if (!root) {
        return {};
    }
    char* raw = nullptr;
    std::uint32_t length = 0;
    write(root.get(), &raw, &length);
    std::unique_ptr<char, Deleter> buffer(raw);
    return buffer ? std::string(buffer.get(), length) : std::string();
}

}  // namespace

bool isWritableDictionaryEntry(const std::string& key, const PropertyValue& value) {
    return isWritableText(key, Format::xml) && isWritableAsXML(value, 1);
}

std::string xmlPropertyList(const PropertyValue& value) {
    return writtenBy<XmlBufferDeleter>(value, Format::xml, plist_to_xml);
}

std::string binaryPropertyList(const PropertyValue& value) {
    return writtenBy<BinaryBufferDeleter>(value, Format::binary, plist_to_bin);
}

std::error_code writePropertyList(const std::filesystem::path& file, const PropertyValue& value,
                                  unsigned mode) {
    const std::string xml = xmlPropertyList(value);
    if (xml.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    return writeFileAtomically(file, xml, mode);
}

}  // namespace qf
