/*
 * Converts EventDescriptor values to and from the variants QtDBus sends and receives. On the way
 * out, dbusValue maps text, numbers and booleans to plain values, lists to arrays of variants and
 * records to dictionaries keyed by four-character codes. Anything else goes out as a (sv)
 * structure pairing a type code with its payload. On the way in, DescriptorReader walks a received
 * variant recursively, undoing those forms, and charges each value, each byte of text or data and
 * each nesting level against per-event limits. The first failure's message is kept and the read
 * returns nullopt.
 */
#include "platform/qt/bus/descriptor_marshalling.h"

#include <QByteArray>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QStringList>

#include <set>

#include "platform/core/file_url.h"

namespace qf {
namespace {

QString codeText(FourCharCode code) { return QString::fromLatin1(fourCharString(code)); }

// Types whose values have a D-Bus form of their own; raw data never takes them
// (records only 'reco' and 'obj ').
bool hasOwnForm(FourCharCode type) {
    // Plain-form types; only record and objectSpecifier among them may still arrive as a typed
    // dictionary.
    static const std::set<FourCharCode> types{
        DescType::unicodeText, DescType::utf8Text, DescType::uint8,          DescType::int16,
        DescType::uint16,      DescType::int32,    DescType::uint32,         DescType::int64,
        DescType::uint64,      DescType::boolean,  DescType::ieee64,         DescType::list,
        DescType::record,      DescType::fileURL,  DescType::objectSpecifier};
    return types.contains(type);
}

// Raw data that names a code, written as its four characters.
bool isCodeType(FourCharCode type) {
    return type == DescType::typeCode || type == DescType::enumerated || type == DescType::property ||
           type == DescType::keyword || type == DescType::absoluteOrdinal;
}

QVariant typedValue(FourCharCode type, const QVariant& payload) {
    // The structure is (sv): the type's four characters, then the payload wrapped in a variant.
    QDBusArgument structure;
    structure.beginStructure();
    structure << codeText(type) << QDBusVariant(payload);
    structure.endStructure();
    return QVariant::fromValue(structure);
}

// A container of an argument being read, open for the life of this object:
// QtDBus frees what it holds for an open container only when it is closed,
// also when reading stops half way.
class OpenContainer {
public:
    enum class Kind { array, map, mapEntry, structure };

    // Begins the container here and ends it in the destructor, so an early return from a read
    // still closes every level opened, innermost first; kind_ picks the matching end call.
    OpenContainer(const QDBusArgument& argument, Kind kind) : argument_(argument), kind_(kind) {
        switch (kind_) {
        case Kind::array: argument_.beginArray(); break;
        case Kind::map: argument_.beginMap(); break;
        case Kind::mapEntry: argument_.beginMapEntry(); break;
        case Kind::structure: argument_.beginStructure(); break;
        }
    }
    ~OpenContainer() {
        switch (kind_) {
        case Kind::array: argument_.endArray(); break;
        case Kind::map: argument_.endMap(); break;
        case Kind::mapEntry: argument_.endMapEntry(); break;
        case Kind::structure: argument_.endStructure(); break;
        }
    }
    OpenContainer(const OpenContainer&) = delete;
    OpenContainer& operator=(const OpenContainer&) = delete;

private:
    const QDBusArgument& argument_;
    Kind kind_;
};

// Each alternative becomes the Qt type of the same width and sign, so the D-Bus signature keeps
// the width (y, n, q, i, u, x or t).
QVariant integerValue(const EventDescriptor::Integer& value) {
    return std::visit(
        [](auto number) -> QVariant {
            using T = decltype(number);
            if constexpr (std::is_same_v<T, std::uint8_t>)
                return QVariant::fromValue(static_cast<uchar>(number));
            if constexpr (std::is_same_v<T, std::int16_t>)
                return QVariant::fromValue(static_cast<short>(number));
            if constexpr (std::is_same_v<T, std::uint16_t>)
                return QVariant::fromValue(static_cast<ushort>(number));
            if constexpr (std::is_same_v<T, std::int32_t>)
                return QVariant::fromValue(static_cast<int>(number));
            if constexpr (std::is_same_v<T, std::uint32_t>)
                return QVariant::fromValue(static_cast<uint>(number));
            if constexpr (std::is_same_v<T, std::int64_t>)
                return QVariant::fromValue(static_cast<qlonglong>(number));
            if constexpr (std::is_same_v<T, std::uint64_t>)
                return QVariant::fromValue(static_cast<qulonglong>(number));
        },
        value);
}

}  // namespace

// Fields are written in Record order with no check for repeated keys; each value goes through
// dbusValue inside a variant.
QDBusArgument dbusRecord(const EventDescriptor::Record& fields) {
    QDBusArgument map;
    map.beginMap(QMetaType::fromType<QString>(), QMetaType::fromType<QDBusVariant>());
    for (const EventDescriptor::Field& field : fields) {
        map.beginMapEntry();
        map << codeText(field.key) << QDBusVariant(dbusValue(field.value));
        map.endMapEntry();
    }
    map.endMap();
    return map;
}

QVariant dbusValue(const EventDescriptor& descriptor) {
    using Kind = EventDescriptor::Kind;
    switch (descriptor.kind()) {
    case Kind::text: return QString::fromStdString(*descriptor.stringValue());
    case Kind::integer: return integerValue(*descriptor.integerValue());
    case Kind::boolean: return QVariant::fromValue(*descriptor.booleanValue());
    case Kind::real: return QVariant::fromValue(*descriptor.realValue());
    case Kind::list: {
        QDBusArgument array;
        // An array of variants lets items of different kinds share one D-Bus array.
        array.beginArray(QMetaType::fromType<QDBusVariant>());
        for (const EventDescriptor& item : *descriptor.listItems()) array << QDBusVariant(dbusValue(item));
        array.endArray();
        return QVariant::fromValue(array);
    }
    case Kind::record: {
        const QVariant fields = QVariant::fromValue(dbusRecord(*descriptor.recordFields()));
        // A plain record goes out as a bare dictionary. A record of any other type, such as an
        // object specifier, is wrapped in (sv) so the reader can recover its type.
        return descriptor.type() == DescType::record ? fields : typedValue(descriptor.type(), fields);
    }
    case Kind::fileURL: return typedValue(DescType::fileURL, QString::fromStdString(*descriptor.urlString()));
    case Kind::data: {
        const auto& bytes = *descriptor.bytes();
        // A code goes out as four characters only when that text parses back as a code, which
        // readTyped requires; otherwise the raw bytes are sent.
        if (isCodeType(descriptor.type()) && descriptor.codeValue() &&
            fourCharCodeFromString(fourCharString(*descriptor.codeValue()))) {
            return typedValue(descriptor.type(), codeText(*descriptor.codeValue()));
        }
        return typedValue(descriptor.type(), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<qsizetype>(bytes.size())));
    }
    }
    return {};
}

std::nullopt_t DescriptorReader::fail(QString message) {
    // Only the first message is kept, so the innermost cause is reported rather than a later
    // failure that follows from it.
    if (error_.isEmpty()) error_ = std::move(message);
    return std::nullopt;
}

std::optional<EventDescriptor> DescriptorReader::counted(EventDescriptor descriptor) {
    // Charges one value and no bytes.
    if (!count()) return std::nullopt;
    return descriptor;
}

bool DescriptorReader::enter(int depth) {
    // depth counts the enclosing lists and records; the container itself is charged as one value.
    if (depth >= maximumDepth) {
        fail(QStringLiteral("lists and records nested more than %1 deep").arg(maximumDepth));
        return false;
    }
    return count();
}

bool DescriptorReader::count(std::size_t bytes) {
    // Bytes are added before the checks, and both limits fail only when exceeded, so a value that
    // lands exactly on a maximum is accepted.
    bytes_ += bytes;
    if (++values_ > maximumValues) {
        fail(QStringLiteral("more than %1 values in one event").arg(maximumValues));
        return false;
    }
    if (bytes_ > maximumBytes) {
        fail(QStringLiteral("more than %1 bytes of text and data in one event").arg(maximumBytes));
        return false;
    }
    return true;
}

std::optional<EventDescriptor> DescriptorReader::read(const QVariant& value) { return read(value, 0); }

std::optional<EventDescriptor::Record> DescriptorReader::readRecord(const QDBusArgument& map) {
    // Charges the top-level dictionary as one value and reads its fields at depth 0, without a
    // depth check of its own.
    if (!count()) return std::nullopt;
    return readFields(map, 0);
}

std::optional<EventDescriptor> DescriptorReader::read(const QVariant& value, int depth) {
    const int id = value.metaType().id();
    // Variant wrappers are unwrapped without charge and at the same depth.
    if (id == qMetaTypeId<QDBusVariant>()) return read(qvariant_cast<QDBusVariant>(value).variant(), depth);
    if (id == qMetaTypeId<QDBusArgument>()) return readArgument(qvariant_cast<QDBusArgument>(value), depth);
    switch (id) {
    case QMetaType::QString: {
        // Text is charged by its UTF-8 length.
        const QByteArray text = value.toString().toUtf8();
        if (!count(static_cast<std::size_t>(text.size()))) return std::nullopt;
        return EventDescriptor::text(text.toStdString());
    }
    case QMetaType::UChar: return counted(EventDescriptor::integer(std::uint8_t{value.value<uchar>()}));
    case QMetaType::Short: return counted(EventDescriptor::integer(std::int16_t{value.value<short>()}));
    case QMetaType::UShort: return counted(EventDescriptor::integer(std::uint16_t{value.value<ushort>()}));
    case QMetaType::Int: return counted(EventDescriptor::integer(std::int32_t{value.value<int>()}));
    case QMetaType::UInt: return counted(EventDescriptor::integer(std::uint32_t{value.value<uint>()}));
    case QMetaType::LongLong:
        return counted(EventDescriptor::integer(std::int64_t{value.value<qlonglong>()}));
    case QMetaType::ULongLong:
        return counted(EventDescriptor::integer(std::uint64_t{value.value<qulonglong>()}));
    case QMetaType::Bool: return counted(EventDescriptor::boolean(value.toBool()));
    case QMetaType::Double: return counted(EventDescriptor::real(value.toDouble()));
    // QtDBus hands over "as" arrays as a QStringList; each string is read as text one level down.
    case QMetaType::QStringList: {
        if (!enter(depth)) return std::nullopt;
        EventDescriptor::List items;
        for (const QString& text : value.toStringList()) {
            auto item = read(QVariant(text), depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return EventDescriptor::list(std::move(items));
    }
    // An "ay" array becomes a list of uint8 integers, each charged as a value but not as bytes:
    // ten bytes cost eleven values, counting the list.
    case QMetaType::QByteArray: {
        if (!enter(depth)) return std::nullopt;
        EventDescriptor::List items;
        for (const char byte : value.toByteArray()) {
            if (!count()) return std::nullopt;
            items.push_back(EventDescriptor::integer(static_cast<std::uint8_t>(byte)));
        }
        return EventDescriptor::list(std::move(items));
    }
    default: break;
    }
    // typeToSignature gives null for types without a D-Bus signature, and the Qt type name is
    // reported instead.
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    return fail(QStringLiteral("a value of D-Bus type \"%1\" is no descriptor")
                    .arg(QString::fromLatin1(signature != nullptr ? signature : value.metaType().name())));
}

std::optional<EventDescriptor> DescriptorReader::readArgument(const QDBusArgument& argument, int depth) {
    switch (argument.currentType()) {
    case QDBusArgument::BasicType:
    // Basic and variant values are taken out with asVariant, which moves past them, and dispatched
    // again through read.
    case QDBusArgument::VariantType: return read(argument.asVariant(), depth);
    case QDBusArgument::ArrayType: {
        if (!enter(depth)) return std::nullopt;
        EventDescriptor::List items;
        // The array is closed when this scope ends, including on an early return inside the loop.
        const OpenContainer array(argument, OpenContainer::Kind::array);
        while (!argument.atEnd()) {
            auto item = read(argument.asVariant(), depth + 1);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
        }
        return EventDescriptor::list(std::move(items));
    }
    case QDBusArgument::MapType: {
        if (!enter(depth)) return std::nullopt;
        // enter charges the record at this depth, and its fields are read one level deeper.
        auto fields = readFields(argument, depth + 1);
        if (!fields) return std::nullopt;
        return EventDescriptor::record(std::move(*fields));
    }
    // A structure is only accepted as a typed value.
    case QDBusArgument::StructureType: return readTyped(argument, depth);
    case QDBusArgument::MapEntryType:
    case QDBusArgument::UnknownType: break;
    }
    return fail(
        QStringLiteral("a value of D-Bus type \"%1\" is no descriptor").arg(argument.currentSignature()));
}

std::optional<EventDescriptor::Record> DescriptorReader::readFields(const QDBusArgument& map, int depth) {
    // Any dictionary keyed by strings passes this check; each value is then judged by read.
    if (map.currentType() != QDBusArgument::MapType ||
        !map.currentSignature().startsWith(QLatin1String("a{s"))) {
        return fail(QStringLiteral("a record must be a dictionary keyed by four-character codes, not \"%1\"")
                        .arg(map.currentSignature()));
    }
    EventDescriptor::Record fields;
    // The set only detects repeated keys; fields keep the order they arrived in.
    std::set<FourCharCode> keys;
    const OpenContainer open(map, OpenContainer::Kind::map);
    while (!map.atEnd()) {
        QString key;
        QVariant value;
        {
            // Key and value are taken in order inside this scope, which closes the entry even if
            // either is malformed.
            const OpenContainer entry(map, OpenContainer::Kind::mapEntry);
            key = map.asVariant().toString();
            value = map.asVariant();
        }
        const auto code = fourCharCodeFromString(key.toStdString());
        if (!code) return fail(QStringLiteral("the key \"%1\" is no four-character code").arg(key));
        // A repeated key fails the whole read.
        if (!keys.insert(*code).second) {
            return fail(QStringLiteral("the key '%1' appears twice in one record").arg(key));
        }
        // The caller has already added one to depth for this record.
        auto field = read(value, depth);
        if (!field) return std::nullopt;
        fields.push_back({*code, std::move(*field)});
    }
    return fields;
}

std::optional<EventDescriptor> DescriptorReader::readTyped(const QDBusArgument& structure, int depth) {
    if (structure.currentSignature() != QLatin1String("(sv)")) {
        return fail(QStringLiteral("a typed value must be a structure \"(sv)\", not \"%1\"")
                        .arg(structure.currentSignature()));
    }
    QString typeText;
    QVariant payload;
    {
        const OpenContainer open(structure, OpenContainer::Kind::structure);
        typeText = structure.asVariant().toString();
        payload = structure.asVariant();
    }
    // A payload may be wrapped in several variants; all are peeled off before its kind is tested.
    while (payload.metaType().id() == qMetaTypeId<QDBusVariant>()) {
        payload = qvariant_cast<QDBusVariant>(payload).variant();
    }

    const auto type = fourCharCodeFromString(typeText.toStdString());
    if (!type) return fail(QStringLiteral("the type \"%1\" is no four-character code").arg(typeText));
    const int payloadType = payload.metaType().id();
    const QString described = QStringLiteral("the typed value '%1'").arg(typeText);

    if (payloadType == QMetaType::QString) {
        const std::string text = payload.toString().toStdString();
        if (!count(text.size())) return std::nullopt;
        if (*type == DescType::fileURL) {
            if (!isURL(text)) return fail(described + QStringLiteral(" holds no URL"));
            return EventDescriptor::fileURL(text);
        }
        const auto code = fourCharCodeFromString(text);
        // Mirrors dbusValue: only the code types take text, and only when it parses as a
        // four-character code, stored as its bytes.
        if (!isCodeType(*type) || !code) {
            return fail(described + QStringLiteral(" cannot hold text (only 'furl', and four characters in "
                                                   "'type', 'enum', 'prop', 'keyw' and 'abso')"));
        }
        return EventDescriptor::data(
            *type, {static_cast<std::uint8_t>(text[0]), static_cast<std::uint8_t>(text[1]),
                    static_cast<std::uint8_t>(text[2]), static_cast<std::uint8_t>(text[3])});
    }
    if (payloadType == QMetaType::QByteArray) {
        const QByteArray bytes = payload.toByteArray();
        // Plain-form types are refused as bytes before anything is charged.
        if (hasOwnForm(*type)) return fail(described + QStringLiteral(" has a form of its own, not bytes"));
        if (!count(static_cast<std::size_t>(bytes.size()))) return std::nullopt;
        return EventDescriptor::data(*type, EventDescriptor::Bytes(bytes.begin(), bytes.end()));
    }
    // A typed dictionary is allowed for record, objectSpecifier and any type without a plain form.
    const bool canBeRecord =
        !hasOwnForm(*type) || *type == DescType::record || *type == DescType::objectSpecifier;
    if (payloadType == qMetaTypeId<QDBusArgument>() && canBeRecord) {
        const auto inner = qvariant_cast<QDBusArgument>(payload);
        if (inner.currentType() == QDBusArgument::MapType) {
            // Charged as in the untyped dictionary case, with the fields one level deeper.
            if (!enter(depth)) return std::nullopt;
            auto fields = readFields(inner, depth + 1);
            if (!fields) return std::nullopt;
            return EventDescriptor::record(std::move(*fields), *type);
        }
    }
    return fail(described + QStringLiteral(" holds a value of the wrong form"));
}

}  // namespace qf
