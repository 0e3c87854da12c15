/*
 * Turns an object specifier record into the model references it names, or into a ScriptFailure
 * holding a reply's error number and text. resolveObjectSpecifier follows the 'from' chain out to
 * the null descriptor. It then evaluates the levels back from the innermost, each one in what the
 * previous level named, starting from the application. evaluate reads a level's class, key form
 * and key, and passes 'prop' to propertyIn and every other form to elementIn, which reads the
 * QFApplication's assets. The first failure at any level ends the walk.
 */
#include "app/scripting/object_specifier_resolver.h"

#include <optional>
#include <string_view>
#include <type_traits>

namespace qf {
namespace {

using scripting::PropertyDefinition;

// What a script wrote goes into an error's text at most this long (bytes).
constexpr std::size_t quotedLength = 64;

ScriptFailure failure(std::int32_t number, std::string text) { return {number, std::move(text)}; }

// text in quotes, shortened at a character's start.
std::string inQuotes(std::string_view text) {
    if (text.size() <= quotedLength) return "\"" + std::string(text) + "\"";
    // Example: a 70-byte text is cut near byte 64. If byte 64 is a UTF-8 continuation byte
    // (10xxxxxx), end steps back to that character's lead byte, so no character is split.
    std::size_t end = quotedLength;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return "\"" + std::string(text.substr(0, end)) + "…\"";
}

// A code as a script wrote it; in hexadecimal when it is not four printable
// characters (an error's text must be text).
std::string codeText(FourCharCode code) {
    const std::string characters = fourCharString(code);
    // When fourCharCodeFromString accepts the spelled bytes back, they are quoted. Otherwise the
    // code is written as eight hex digits, most significant first; for example, 1 gives
    // 0x00000001.
    if (fourCharCodeFromString(characters)) return "'" + characters + "'";
    static constexpr char hex[] = "0123456789abcdef";
    std::string text = "0x";
    for (int shift = 28; shift >= 0; shift -= 4) text.push_back(hex[code >> shift & 0xF]);
    return text;
}

// A reference with no asset stands for the application, so that class is used to look up its
// properties and elements.
FourCharCode classOf(const ScriptingReference& object) {
    return object.asset ? scripting::assetClass : scripting::applicationClass;
}

std::string describedClass(FourCharCode objectClass) {
    return objectClass == scripting::assetClass ? "An asset" : "The application";
}

// The position among count elements of a 1-based index, negative from the end.
std::optional<std::size_t> position(const EventDescriptor::Integer& index, std::size_t count) {
    // Negative indices count from the end: with count 3, -1 gives fromEnd 0 and position 2, -3
    // gives 0, and -4 fails. Positive indices are 1-based: 3 gives 2, while 4 and 0 fail. Unsigned
    // alternatives skip the negative branch.
    return std::visit(
        [count](auto number) -> std::optional<std::size_t> {
            if constexpr (std::is_signed_v<decltype(number)>) {
                if (number < 0) {
                    // -1 is the last; -(number + 1) cannot overflow.
                    const auto fromEnd = static_cast<std::uint64_t>(-(static_cast<std::int64_t>(number) + 1));
                    if (fromEnd >= count) return std::nullopt;
                    return count - 1 - static_cast<std::size_t>(fromEnd);
                }
            }
            if (number == 0) return std::nullopt;
            const auto fromStart = static_cast<std::uint64_t>(number) - 1;
            if (fromStart >= count) return std::nullopt;
            return static_cast<std::size_t>(fromStart);
        },
        index);
}

std::string indexText(const EventDescriptor::Integer& index) {
    return std::visit([](auto number) { return std::to_string(number); }, index);
}

// The key must be a property or type descriptor holding a code. The result keeps the container's
// isList, so a property of every asset is a list with one reference per asset. The first object
// that is already a property value, or whose class lacks the code, fails the whole level.
SpecifierResolution propertyIn(const ResolvedSpecifier& container, const EventDescriptor& key) {
    const auto code =
        key.type() == DescType::property || key.type() == DescType::typeCode ? key.codeValue() : std::nullopt;
    if (!code) return failure(ScriptError::coercionFailed, "A property ('prop' form) is named by its code");
    ResolvedSpecifier properties{{}, container.isList};
    properties.references.reserve(container.references.size());
    for (const ScriptingReference& object : container.references) {
        if (object.property != nullptr) {
            return failure(ScriptError::noSuchObject,
                           "The value of " + std::string(object.property->name) + " has no properties");
        }
        const PropertyDefinition* property = scripting::propertyOf(classOf(object), *code);
        if (property == nullptr) {
            return failure(ScriptError::noSuchObject,
                           describedClass(classOf(object)) + " has no property " + codeText(*code));
        }
        properties.references.push_back({object.asset, property});
    }
    return properties;
}

SpecifierResolution elementIn(const QFApplication& application, const ResolvedSpecifier& container,
                              FourCharCode wanted, FourCharCode form, const EventDescriptor& key) {
    // A list is refused here, so the container below holds exactly one reference: either the
    // starting application, an asset from one(), or a property of one of those.
    if (container.isList) {
        return failure(ScriptError::noSuchObject,
                       "The items of a list have no elements of class " + codeText(wanted));
    }
    const ScriptingReference& object = container.references.front();
    if (object.property != nullptr) {
        return failure(ScriptError::noSuchObject,
                       "The value of " + std::string(object.property->name) + " has no elements");
    }
    // Checked before the switch, so the forms below only ever search the application's assets.
    if (!scripting::elementKey(classOf(object), wanted)) {
        return failure(ScriptError::noSuchObject,
                       describedClass(classOf(object)) + " has no elements of class " + codeText(wanted));
    }
    // The one element of the model: the application's assets.
    const auto& assets = application.assets();
    const auto one = [&](std::size_t index) { return ResolvedSpecifier{{{assets[index], nullptr}}, false}; };
    switch (form) {
    case ObjectSpecifier::uniqueIDForm: {
        // The application checks the form, the class, a null container and a text key. Nullopt
        // means one of those checks failed; it is reported as a non-text key. A non-null result
        // means the key was text, so stringValue is not null on the next lines.
        const auto indices = application.indicesOfObjectsByEvaluatingObjectSpecifier(
            ObjectSpecifier{wanted, EventDescriptor(), form, key});
        if (!indices) return failure(ScriptError::coercionFailed, "A unique ID ('ID  ' form) is text");
        if (indices->empty()) {
            return failure(ScriptError::noSuchObject,
                           "No asset has the unique ID " + inQuotes(*key.stringValue()));
        }
        return one(indices->front());
    }
    case ObjectSpecifier::nameForm: {
        const std::string* name = key.stringValue();
        if (name == nullptr) return failure(ScriptError::coercionFailed, "A name ('name' form) is text");
        // The search runs in collection order, newest first, so among assets with the same name
        // the newest wins.
        for (std::size_t i = 0; i < assets.size(); ++i) {
            if (assets[i]->name() == *name) return one(i);
        }
        return failure(ScriptError::noSuchObject, "No asset is named " + inQuotes(*name));
    }
    case ObjectSpecifier::indexForm: {
        // 'indx' can also carry an ordinal. Only every is taken, and it yields a list of all
        // assets, which is empty when there are none.
        if (key.type() == DescType::absoluteOrdinal) {
            if (key.codeValue() != ObjectSpecifier::every) {
                return failure(ScriptError::badKeyForm,
                               "Of the ordinals only every element ('all ') is taken, not " +
                                   (key.codeValue() ? codeText(*key.codeValue()) : std::string("that one")));
            }
            ResolvedSpecifier every{{}, true};
            for (const auto& asset : assets) every.references.push_back({asset, nullptr});
            return every;
        }
        const auto index = key.integerValue();
        if (!index) {
            return failure(ScriptError::coercionFailed,
                           "An index ('indx' form) is an integer or the ordinal every ('all ')");
        }
        if (const auto found = position(*index, assets.size())) return one(*found);
        return failure(ScriptError::illegalIndex, "Invalid index: there is no asset " + indexText(*index) +
                                                      " of " + std::to_string(assets.size()));
    }
    default:
        return failure(ScriptError::badKeyForm, "The key form " + codeText(form) +
                                                    " is not taken (only 'prop', 'ID  ', 'indx' and 'name')");
    }
}

// One level of a specifier, in what its container named.
SpecifierResolution evaluate(const QFApplication& application, const ResolvedSpecifier& container,
                             const EventDescriptor& level) {
    // All three fields must be present before any of them is checked for type.
    const EventDescriptor* want = level.find(Keyword::desiredClass);
    const EventDescriptor* form = level.find(Keyword::keyForm);
    const EventDescriptor* key = level.find(Keyword::keyData);
    if (want == nullptr || form == nullptr || key == nullptr) {
        return failure(ScriptError::coercionFailed,
                       "An object specifier needs its class ('want'), key form ('form') and key ('seld')");
    }
    // The class must be a typeCode descriptor. The key form only needs to yield a code, whatever
    // its descriptor type.
    const auto wanted = want->type() == DescType::typeCode ? want->codeValue() : std::nullopt;
    if (!wanted)
        return failure(ScriptError::coercionFailed, "An object specifier's class ('want') is a type");
    const auto keyForm = form->codeValue();
    if (!keyForm) {
        return failure(ScriptError::coercionFailed,
                       "An object specifier's key form ('form') is an enumerator");
    }
    if (*keyForm == ObjectSpecifier::propertyForm) return propertyIn(container, *key);
    return elementIn(application, container, *wanted, *keyForm, *key);
}

}  // namespace

SpecifierResolution resolveObjectSpecifier(const QFApplication& application,
                                           const EventDescriptor& specifier) {
    // The levels from the specifier given down to the application, outermost first.
    std::vector<const EventDescriptor*> levels;
    // Walks outward through 'from' until the null descriptor. A missing 'from' field is not the
    // same as a null one, and it fails.
    for (const EventDescriptor* level = &specifier; !level->isNull();) {
        if (level->kind() != EventDescriptor::Kind::record || level->type() != DescType::objectSpecifier) {
            return failure(
                ScriptError::coercionFailed,
                std::string(levels.empty() ? "The object" : "A container ('from')") +
                    " must be an object specifier ('obj ') or the application (the null descriptor)");
        }
        // Checked before the push, so at most maximumSpecifierDepth levels are kept, and a chain
        // that leads back into itself stops here.
        if (levels.size() == maximumSpecifierDepth) {
            return failure(ScriptError::noSuchObject, "The object specifier nests more than " +
                                                          std::to_string(maximumSpecifierDepth) +
                                                          " deep: nothing lies that deep");
        }
        levels.push_back(level);
        level = level->find(Keyword::container);
        if (level == nullptr) {
            return failure(ScriptError::coercionFailed, "An object specifier lacks its container ('from')");
        }
    }
    // Starts from a single reference with no asset and no property: the application. Example:
    // "name of asset 1" gives levels [prop, indx]. indx turns the application into asset 1, then
    // prop turns that into its name property.
    ResolvedSpecifier named{{ScriptingReference{}}, false};  // the application
    for (std::size_t level = levels.size(); level-- > 0;) {
        auto next = evaluate(application, named, *levels[level]);
        // The first failure is returned at once, and the outer levels are never evaluated.
        if (auto* failed = std::get_if<ScriptFailure>(&next)) return std::move(*failed);
        named = std::move(std::get<ResolvedSpecifier>(next));
    }
    return named;
}

}  // namespace qf
