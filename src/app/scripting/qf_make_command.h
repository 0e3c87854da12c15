#pragma once

// The make command: the video editor registers an asset it is about to render
// for the application. For the asset class it creates a QFAsset named
// "quillframe-" + the given name in the process's temporary folder, with
// media extension "mov", adds it to the application's assets and answers
// with the asset's unique-ID specifier. The editor then renders the movie to
// the asset's media file and opens it in the application.
//
// The name becomes part of a file name, so it is refused (parameterError)
// when it is empty, holds "/", "..", a NUL or another control character, is
// not UTF-8, or makes a file name longer than the file system allows.
//
// Logs "QFMakeCommand performDefaultImplementation", then the direct
// parameter and the other arguments, to the system log. Main thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/scripting/qf_application.h"
#include "platform/core/event_manager.h"
#include "platform/core/script_value.h"

namespace qf {

class QFMakeCommand {
public:
    // arguments: the evaluated arguments by name: "ObjectClass" (the class
    // code as an integer) and "KeyDictionary" ("name", "metadata",
    // "dataOptions"). event: the event being handled, when there is one.
    QFMakeCommand(QFApplication& application, ScriptValue::Dictionary arguments,
                  std::optional<ScriptValue> directParameter = std::nullopt,
                  const ScriptingEvent* event = nullptr);

    // The new asset's specifier; nullopt with the script error set otherwise
    // (parameterMissing without "ObjectClass", cannotHandleClass for a class
    // other than the asset's).
    std::optional<ObjectSpecifier> performDefaultImplementation();

    // 0 until the command fails.
    std::int32_t scriptErrorNumber() const { return errorNumber_; }
    const std::string& scriptErrorString() const { return errorString_; }
    // The event's 'inte' attribute as a 32-bit integer; 0 without one.
    std::int32_t appleEventUserInteractionLevel() const;

    // Why name cannot name an asset's file; nullopt when it can.
    static std::optional<std::string> nameProblem(std::string_view name);

private:
    std::nullopt_t fail(std::int32_t number, std::string text);

    QFApplication& application_;
    ScriptValue::Dictionary arguments_;
    std::optional<ScriptValue> directParameter_;
    const ScriptingEvent* event_;
    std::int32_t errorNumber_ = 0;
    std::string errorString_;
};

// The make event's handler: evaluates 'kocl' (a type code) and 'prdt' (a
// record of the asset properties by code) into the command's arguments, runs
// it and answers with the specifier under '----', or with the error. A
// parameter of the wrong type is answered with coercionFailed.
void handleMakeEvent(QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply);

}  // namespace qf
