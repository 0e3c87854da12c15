/*
 * Answers the four core object-model events by resolving the direct object's specifier through
 * resolveObjectSpecifier into a ResolvedSpecifier of references. Each reference is an asset, a
 * property of one, or neither for the application. Get turns each reference into a descriptor
 * through valueOf and propertyValueDescriptor. Set checks every reference, converts the value once
 * with dictionaryToSet and writes it to each asset. Count and exists read the resolution's size or
 * failure. A failure goes into the reply through setError, and the handler returns without setting
 * a direct object.
 */
#include "app/scripting/object_model_events.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/scripting/object_specifier_resolver.h"
#include "platform/core/descriptor_conversion.h"
#include "platform/core/file_url.h"

namespace qf {
namespace {

using scripting::PropertyDefinition;

EventDescriptor missingValue() { return EventDescriptor::typeCode(scripting::missingValue); }

// An empty path means no file, answered as missing value.
EventDescriptor fileDescriptor(const std::filesystem::path& file) {
    return file.empty() ? missingValue() : descriptorWithURL(fileURLForPath(file));
}

// Text that may be empty: missing value then.
EventDescriptor optionalTextDescriptor(const std::string& text) {
    return text.empty() ? missingValue() : EventDescriptor::text(text);
}

// The value a get answers with for one reference.
EventDescriptor valueOf(const ScriptingReference& reference) {
    // A reference with a property answers that property of its asset.
    if (reference.property != nullptr) return propertyValueDescriptor(*reference.asset, *reference.property);
    // Neither asset nor property names the application, whose specifier is the null descriptor.
    if (!reference.asset) return EventDescriptor();  // the application's specifier
    const auto specifier = reference.asset->objectSpecifier();
    // An asset that yields no specifier answers missing value.
    return specifier ? specifier->descriptor() : missingValue();
}

// The resolution of the event's direct object, or nothing with the error set
// on reply (what names the direct object in it: "to get").
std::optional<ResolvedSpecifier> resolvedDirectObject(const QFApplication& application,
                                                      const ScriptingEvent& event, ScriptingEvent& reply,
                                                      const char* what) {
    const EventDescriptor* direct = event.parameter(Keyword::directObject);
    if (direct == nullptr) {
        reply.setError(ScriptError::parameterMissing,
                       std::string("The object ") + what + " ('----') is missing");
        return std::nullopt;
    }
    auto resolution = resolveObjectSpecifier(application, *direct);
    // A resolver failure passes its number and text to the reply unchanged.
    if (auto* failed = std::get_if<ScriptFailure>(&resolution)) {
        reply.setError(failed->number, std::move(failed->text));
        return std::nullopt;
    }
    return std::move(std::get<ResolvedSpecifier>(resolution));
}

// The dictionary a metadata or data-options value sets, or the failure of a
// value of the wrong type (property: the property's name).
std::variant<ScriptValue::Dictionary, ScriptFailure> dictionaryToSet(const EventDescriptor& value,
                                                                     std::string_view property) {
    // Null or missing value sets an empty dictionary.
    if (value.isNull() || value.codeValue() == scripting::missingValue) return ScriptValue::Dictionary{};
    // Both the descriptor kind and its type must be record; a list or text fails here.
    if (value.kind() != EventDescriptor::Kind::record || value.type() != DescType::record) {
        return ScriptFailure{
            ScriptError::coercionFailed,
            "The " + std::string(property) + " must be a record of user fields, or missing value"};
    }
    // The helper yields nothing when the user fields are not text keys each followed by a value.
    auto dictionary = wellFormedUserDefinedRecordWithDescriptor(value);
    if (!dictionary) {
        return ScriptFailure{ScriptError::coercionFailed,
                             "The user fields ('usrf') of the " + std::string(property) +
                                 " must be a list of text keys, each followed by its value"};
    }
    return std::move(*dictionary);
}

}  // namespace

EventDescriptor propertyValueDescriptor(const QFAsset& asset, const PropertyDefinition& property) {
    namespace s = scripting;
    // Switches on the property's code; a code not listed answers missing value rather than an
    // error.
    switch (property.code) {
    case s::nameProperty: return EventDescriptor::text(asset.name());
    case s::uniqueIDProperty: return EventDescriptor::text(asset.uniqueID());
    case s::locationInfoProperty: return descriptorWithObject(ScriptValue(asset.locationInfo()));
    case s::mediaFileProperty: return fileDescriptor(asset.mediaFile());
    case s::descFileProperty: return fileDescriptor(asset.descFile());
    case s::hasMediaProperty: return EventDescriptor::boolean(asset.hasMedia());
    case s::hasDescriptionProperty: return EventDescriptor::boolean(asset.hasDescription());
    // Metadata and data options go out as user-defined records through descriptorWithObject.
    case s::metadataProperty: return descriptorWithObject(ScriptValue(asset.metadata()));
    case s::dataOptionsProperty: return descriptorWithObject(ScriptValue(asset.dataOptions()));
    case s::folderLocationProperty: {
        // folderURL already gives a URL string, so it goes to descriptorWithURL directly; empty
        // means no folder.
        const std::string folder = asset.folderURL();
        return folder.empty() ? missingValue() : descriptorWithURL(folder);
    }
    case s::mediaExtensionProperty: return optionalTextDescriptor(asset.mediaExtension());
    case s::descExtensionProperty: return optionalTextDescriptor(asset.descExtension());
    default: return missingValue();
    }
}

void handleGetDataEvent(const QFApplication& application, const ScriptingEvent& event,
                        ScriptingEvent& reply) {
    const auto named = resolvedDirectObject(application, event, reply, "to get");
    if (!named) return;
    // A single object answers its bare value; a list answers a list, even when it has one item or
    // none.
    if (!named->isList) return reply.setParameter(Keyword::directObject, valueOf(named->references.front()));
    EventDescriptor::List values;
    values.reserve(named->references.size());
    for (const ScriptingReference& reference : named->references) values.push_back(valueOf(reference));
    reply.setParameter(Keyword::directObject, EventDescriptor::list(std::move(values)));
}

void handleSetDataEvent(QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply) {
    const auto named = resolvedDirectObject(application, event, reply, "to set");
    if (!named) return;
    // The value is required even when the list named is empty.
    const EventDescriptor* value = event.parameter(Keyword::data);
    if (value == nullptr)
        return reply.setError(ScriptError::parameterMissing, "The value to set ('data') is missing");
    // Every reference is checked before anything changes.
    for (const ScriptingReference& reference : named->references) {
        if (reference.property == nullptr) {
            return reply.setError(ScriptError::notModifiable,
                                  std::string(reference.asset ? "An asset" : "The application") +
                                      " cannot be set, only a property of it");
        }
        if (reference.property->readOnly) {
            return reply.setError(ScriptError::notModifiable,
                                  "The property " + std::string(reference.property->name) + " is read-only");
        }
    }
    // An empty list passes the checks and sets nothing; returning here also keeps front() from
    // being read on it.
    if (named->references.empty()) return;
    // The writable properties: metadata and dataOptions, both user-defined records.
    auto converted = dictionaryToSet(*value, named->references.front().property->name);
    if (auto* failed = std::get_if<ScriptFailure>(&converted)) {
        return reply.setError(failed->number, std::move(failed->text));
    }
    const auto& dictionary = std::get<ScriptValue::Dictionary>(converted);
    for (const ScriptingReference& reference : named->references) {
        // Any other property that passed the read-only check is taken as dataOptions.
        if (reference.property->code == scripting::metadataProperty) {
            reference.asset->setMetadata(dictionary);
        } else {
            reference.asset->setDataOptions(dictionary);
        }
    }
}

void handleCountEvent(const QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply) {
    std::optional<FourCharCode> countedClass;
    if (const EventDescriptor* given = event.parameter(scripting::countClassParameter)) {
        // Only a type-code descriptor names a class; anything else fails with coercionFailed
        // before the direct object is looked at.
        countedClass = given->type() == DescType::typeCode ? given->codeValue() : std::nullopt;
        if (!countedClass)
            return reply.setError(ScriptError::coercionFailed, "The class to count ('kocl') must be a type");
    }
    const EventDescriptor* direct = event.parameter(Keyword::directObject);
    // Without a direct object the count is taken in the application: a single, non-list reference
    // with no asset or property.
    std::optional<ResolvedSpecifier> named =
        ResolvedSpecifier{{ScriptingReference{}}, false};  // the application
    if (direct != nullptr) {
        named = resolvedDirectObject(application, event, reply, "to count in");
        if (!named) return;
    }

    std::size_t count = 0;
    // For a list, items are counted. With a class given, only plain asset references count, and
    // only for assetClass, so any other class counts 0.
    if (named->isList) {
        for (const ScriptingReference& item : named->references) {
            const bool isAsset = item.property == nullptr && item.asset != nullptr;
            if (!countedClass || (isAsset && *countedClass == scripting::assetClass)) ++count;
        }
    } else if (!countedClass) {
        // A single object counts as one of itself when no class is given.
        count = 1;
    } else {
        // Every element of that class of the object named, as a specifier would name them.
        const EventDescriptor every =
            ObjectSpecifier{*countedClass, direct != nullptr ? *direct : EventDescriptor(),
                            ObjectSpecifier::indexForm, EventDescriptor::ordinal(ObjectSpecifier::every)}
                .descriptor();
        // Resolves 'every <class> of' the direct object (of the application when absent) and
        // counts the references it yields. For example, every asset of the application counts each
        // asset the resolver finds.
        auto elements = resolveObjectSpecifier(application, every);
        if (auto* failed = std::get_if<ScriptFailure>(&elements)) {
            return reply.setError(failed->number, std::move(failed->text));
        }
        count = std::get<ResolvedSpecifier>(elements).references.size();
    }
    // Counts above the largest 32-bit signed integer are capped at it.
    const auto counted = static_cast<std::int32_t>(
        std::min<std::size_t>(count, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
    reply.setParameter(Keyword::directObject, EventDescriptor::integer(counted));
}

void handleExistsEvent(const QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply) {
    const EventDescriptor* direct = event.parameter(Keyword::directObject);
    if (direct == nullptr) {
        return reply.setError(ScriptError::parameterMissing, "The object to look for ('----') is missing");
    }
    auto resolution = resolveObjectSpecifier(application, *direct);
    if (auto* failed = std::get_if<ScriptFailure>(&resolution)) {
        // Only the not-found failures, noSuchObject and illegalIndex, mean false; any other
        // resolver error goes to the reply.
        if (failed->number != ScriptError::noSuchObject && failed->number != ScriptError::illegalIndex) {
            return reply.setError(failed->number, std::move(failed->text));
        }
        return reply.setParameter(Keyword::directObject, EventDescriptor::boolean(false));
    }
    const auto& named = std::get<ResolvedSpecifier>(resolution);
    // A resolution with no references, such as an empty list, does not exist.
    reply.setParameter(Keyword::directObject, EventDescriptor::boolean(!named.references.empty()));
}

void installObjectModelEventHandlers(EventManager& events, QFApplication& application) {
    using namespace scripting;
    events.setEventHandler(Event::coreSuite, Event::getData,
                           [&application](const ScriptingEvent& event, ScriptingEvent& reply) {
                               handleGetDataEvent(application, event, reply);
                           });
    events.setEventHandler(Event::coreSuite, Event::setData,
                           [&application](const ScriptingEvent& event, ScriptingEvent& reply) {
                               handleSetDataEvent(application, event, reply);
                           });
    events.setEventHandler(Event::coreSuite, Event::count,
                           [&application](const ScriptingEvent& event, ScriptingEvent& reply) {
                               handleCountEvent(application, event, reply);
                           });
    events.setEventHandler(Event::coreSuite, Event::exists,
                           [&application](const ScriptingEvent& event, ScriptingEvent& reply) {
                               handleExistsEvent(application, event, reply);
                           });
}

void removeObjectModelEventHandlers(EventManager& events) {
    using namespace scripting;
    // Removes the four events installed above, all in the core suite.
    for (const FourCharCode id : {Event::getData, Event::setData, Event::count, Event::exists}) {
        events.removeEventHandler(Event::coreSuite, id);
    }
}

}  // namespace qf
