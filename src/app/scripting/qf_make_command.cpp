/*
 * Carries out the make command for assets. handleMakeEvent checks the event's class ('kocl') and
 * properties ('prdt') parameters and turns them into an arguments dictionary: the class code, plus
 * a key dictionary of name, metadata and data options. It then builds a QFMakeCommand and runs
 * performDefaultImplementation. That method logs what it received and checks the class and the
 * name. It then makes the asset in the temporary folder under a prefixed name, inserts it at the
 * front of the application's assets and returns the asset's specifier. Failures are stored through
 * fail, and handleMakeEvent copies them into the reply.
 */
#include "app/scripting/qf_make_command.h"

#include <climits>
#include <filesystem>

#include "app/services.h"
#include "platform/core/descriptor_conversion.h"
#include "platform/core/system_log.h"
#include "platform/core/utf8.h"

namespace qf {
namespace {

constexpr std::string_view namePrefix = "quillframe-";
constexpr std::string_view mediaExtension = "mov";
// Descriptions of what a script sent can be long; a log line keeps this much.
constexpr std::size_t loggedDescriptionLength = 2000;

// Cuts at a byte count, not at a character's start as inQuotes does; it is used only for log
// lines.
std::string logged(const std::string& description) {
    if (description.size() <= loggedDescriptionLength) return description;
    return description.substr(0, loggedDescriptionLength) + "…";
}

const ScriptValue::Dictionary* dictionaryArgument(const ScriptValue::Dictionary& arguments,
                                                  const char* name) {
    const auto found = arguments.find(name);
    // A missing key and a value that is not a dictionary both give null.
    return found != arguments.end() ? found->second.dictionary() : nullptr;
}

}  // namespace

QFMakeCommand::QFMakeCommand(QFApplication& application, ScriptValue::Dictionary arguments,
                             std::optional<ScriptValue> directParameter, const ScriptingEvent* event)
    : application_(application),
      arguments_(std::move(arguments)),
      directParameter_(std::move(directParameter)),
      event_(event) {}

// Returns nullopt so a caller can record the error and finish with a single return fail(...).
std::nullopt_t QFMakeCommand::fail(std::int32_t number, std::string text) {
    errorNumber_ = number;
    errorString_ = std::move(text);
    return std::nullopt;
}

std::int32_t QFMakeCommand::appleEventUserInteractionLevel() const {
    // No event, or no interactLevel attribute, gives 0. So does an integer held in any alternative
    // other than int32.
    const EventDescriptor* level =
        event_ != nullptr ? event_->attributes.find(Keyword::interactLevel) : nullptr;
    const auto value = level != nullptr ? level->integerValue() : std::nullopt;
    const auto* int32 = value ? std::get_if<std::int32_t>(&*value) : nullptr;
    return int32 != nullptr ? *int32 : 0;
}

std::optional<std::string> QFMakeCommand::nameProblem(std::string_view name) {
    if (name.empty()) return "The asset needs a name";
    if (!isValidUTF8(name)) return "The asset's name is not UTF-8 text";
    if (name.find('/') != std::string_view::npos) return "The asset's name must not hold \"/\"";
    if (name.find("..") != std::string_view::npos) return "The asset's name must not hold \"..\"";
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // Catches the C1 controls U+0080 to U+009F, whose UTF-8 form is 0xC2 followed by
        // 0x80–0x9F. The UTF-8 check above ensures the second byte is at least 0x80.
        const bool c1 =
            byte == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || c1) return "The asset's name must not hold control characters";
    }
    // The file name on disk is prefix + name + "." + "mov", which is 11 + n + 1 + 3 bytes. Where
    // NAME_MAX is 255, names of up to 240 bytes pass.
    if (namePrefix.size() + name.size() + 1 + mediaExtension.size() > NAME_MAX) {
        return "The asset's name is too long for a file name";
    }
    return std::nullopt;
}

std::optional<ObjectSpecifier> QFMakeCommand::performDefaultImplementation() {
    systemLog("QFMakeCommand performDefaultImplementation");
    systemLog("The direct parameter is: '" +
              (directParameter_ ? logged(directParameter_->description()) : "(null)") + "'");
    systemLog("The other parameters are: '" + logged(ScriptValue(arguments_).description()) + "'");

    const auto objectClass = arguments_.find(scripting::objectClassArgument);
    if (objectClass == arguments_.end()) {
        systemLog("No object class specified");
        return fail(ScriptError::parameterMissing, "No object class specified");
    }
    const auto code = objectClass->second.integer();
    // A class that is present but not an integer becomes 0 and fails as cannotHandleClass; only a
    // missing class counts as parameterMissing.
    const auto classCode =
        code ? std::visit([](auto value) { return static_cast<FourCharCode>(value); }, *code) : 0;
    if (classCode != scripting::assetClass) {
        return fail(ScriptError::cannotHandleClass,
                    "Quillframe can only make assets ('" + fourCharString(scripting::assetClass) + "')");
    }

    const ScriptValue::Dictionary* keys = dictionaryArgument(arguments_, scripting::keyDictionaryArgument);
    const ScriptValue::Dictionary none;
    // Without a key dictionary, lookups use an empty one, so the name comes out empty and fails
    // below as missing.
    if (keys == nullptr) keys = &none;
    const auto value = [&](const char* key) -> const ScriptValue* {
        const auto found = keys->find(key);
        return found != keys->end() ? &found->second : nullptr;
    };
    const ScriptValue* nameValue = value("name");
    const std::string name =
        nameValue != nullptr && nameValue->string() ? *nameValue->string() : std::string();
    // The name is checked before the temporary folder is looked up.
    if (auto problem = nameProblem(name)) return fail(ScriptError::parameterError, std::move(*problem));

    // Assets are made in the application's temporary folder.
    const std::optional<std::filesystem::path> folder = Services::tempDirURL();
    if (!folder) return fail(ScriptError::eventFailed, "Quillframe has no temporary folder for the movie");
    // The description extension is left empty, so the asset has media only. For example, name
    // "intro" gives "quillframe-intro.mov" in the temporary folder.
    auto asset = std::make_shared<QFAsset>(std::string(namePrefix) + name, *folder,
                                           std::string(mediaExtension), std::string());
    const auto dictionary = [&](const char* key) {
        const ScriptValue* given = value(key);
        // A missing or non-dictionary value becomes an empty dictionary.
        return given != nullptr && given->dictionary() ? *given->dictionary() : ScriptValue::Dictionary{};
    };
    asset->setMetadata(dictionary("metadata"));
    asset->setDataOptions(dictionary("dataOptions"));
    asset->setContainer(&application_, scripting::assetsKey);
    // insertInAssets also sets the container and rebuilds the unique-ID map, so the asset can be
    // found by ID from here on.
    application_.insertInAssets(asset);
    return asset->objectSpecifier();
}

namespace {

// The make event's properties record as the command's "KeyDictionary"; an
// error text when a property has the wrong type. Properties the asset does
// not take are passed over.
std::optional<ScriptValue::Dictionary> keyDictionary(const EventDescriptor& properties, std::string& error) {
    ScriptValue::Dictionary keys;
    // Called only after handleMakeEvent has checked that properties is a record, since
    // recordFields is dereferenced here. Unknown keys are skipped, and a repeated key keeps its
    // last value.
    for (const EventDescriptor::Field& field : *properties.recordFields()) {
        if (field.key == scripting::nameProperty) {
            if (field.value.stringValue() == nullptr) {
                error = "The asset's name must be text";
                return std::nullopt;
            }
            keys.insert_or_assign("name", *field.value.stringValue());
        } else if (field.key == scripting::metadataProperty || field.key == scripting::dataOptionsProperty) {
            const bool isMetadata = field.key == scripting::metadataProperty;
            if (field.value.kind() != EventDescriptor::Kind::record ||
                field.value.type() != DescType::record) {
                error = std::string("The asset's ") + (isMetadata ? "metadata" : "data options") +
                        " must be a record";
                return std::nullopt;
            }
            keys.insert_or_assign(isMetadata ? "metadata" : "dataOptions",
                                  userDefinedRecordWithDescriptor(field.value));
        }
    }
    return keys;
}

}  // namespace

void handleMakeEvent(QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply) {
    ScriptValue::Dictionary arguments;
    if (const EventDescriptor* objectClass = event.parameter(scripting::MakeParameter::objectClass)) {
        const auto code = objectClass->codeValue();
        // Both a code and the typeCode type are required, so a descriptor that yields a code under
        // another type is refused.
        if (!code || objectClass->type() != DescType::typeCode) {
            return reply.setError(ScriptError::coercionFailed,
                                  "The class to make ('kocl') must be a type code");
        }
        arguments.emplace(scripting::objectClassArgument, ScriptValue(ScriptValue::Integer{*code}));
    }
    if (const EventDescriptor* properties = event.parameter(scripting::MakeParameter::properties)) {
        if (properties->kind() != EventDescriptor::Kind::record || properties->type() != DescType::record) {
            return reply.setError(ScriptError::coercionFailed, "The properties ('prdt') must be a record");
        }
        std::string error;
        auto keys = keyDictionary(*properties, error);
        if (!keys) return reply.setError(ScriptError::coercionFailed, error);
        arguments.emplace(scripting::keyDictionaryArgument, ScriptValue(std::move(*keys)));
    }
    std::optional<ScriptValue> directParameter;
    // The direct parameter is converted, but performDefaultImplementation only logs it.
    if (const EventDescriptor* direct = event.parameter(Keyword::directObject))
        directParameter = objectValue(*direct);

    QFMakeCommand command(application, std::move(arguments), std::move(directParameter), &event);
    const auto specifier = command.performDefaultImplementation();
    // An error number set by fail becomes the reply's error. Otherwise the reply's direct object
    // is the new asset's specifier, when there is one.
    if (command.scriptErrorNumber() != 0) {
        return reply.setError(command.scriptErrorNumber(), command.scriptErrorString());
    }
    if (specifier) reply.setParameter(Keyword::directObject, specifier->descriptor());
}

}  // namespace qf
