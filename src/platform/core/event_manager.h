#pragma once

// Scripting events and the manager that hands them to their handlers.
//
// A scripting event is what another program sends the application: an event
// class and identifier (four-character codes: 'core'/'crel' makes an object,
// 'aevt'/'odoc' opens documents, 'GURL'/'GURL' hands over a URL), parameters
// keyed by four-character codes (the direct object under '----') and
// attributes. Its answer is a reply event whose parameters carry the result
// under '----', or an error number ('errn') and text ('errs').
//
// The manager keeps one handler per event class and identifier. While a
// handler runs, the event and its reply are the current ones, so that code the
// handler calls (opening a document, say) can add to the reply; events
// dispatched from inside a handler nest. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/event_descriptor.h"

namespace qf {

// The error numbers scripting replies carry.
namespace ScriptError {
inline constexpr std::int32_t parameterError = -50;        // a value that cannot be used
inline constexpr std::int32_t coercionFailed = -1700;      // a value of the wrong type
inline constexpr std::int32_t eventNotHandled = -1708;     // no handler for the event
inline constexpr std::int32_t parameterMissing = -1715;    // a required parameter is missing
inline constexpr std::int32_t illegalIndex = -1719;        // no element at that position
inline constexpr std::int32_t noSuchObject = -1728;        // the object named does not exist
inline constexpr std::int32_t eventFailed = -10000;        // the handler failed
inline constexpr std::int32_t badKeyForm = -10002;         // a key form the object does not take
inline constexpr std::int32_t notModifiable = -10003;      // a property that cannot be set
inline constexpr std::int32_t cannotHandleClass = -10010;  // the command does not apply to the class
}  // namespace ScriptError

struct ScriptingEvent {
    static constexpr FourCharCode replyClass = fourCharCode("aevt");
    static constexpr FourCharCode replyID = fourCharCode("ansr");

    FourCharCode eventClass = 0;
    FourCharCode eventID = 0;
    EventDescriptor parameters = EventDescriptor::record();
    EventDescriptor attributes = EventDescriptor::record();

    const EventDescriptor* parameter(FourCharCode key) const { return parameters.find(key); }
    void setParameter(FourCharCode key, EventDescriptor value) { parameters.set(key, std::move(value)); }

    // A reply's error ('errn' and 'errs'); nullopt when it carries none.
    std::optional<std::int32_t> errorNumber() const;
    std::string errorString() const;
    void setError(std::int32_t number, std::string text);
};

class EventManager {
public:
    // The handler gets the event and the reply to fill in. Runs on the main thread.
    using Handler = std::function<void(const ScriptingEvent& event, ScriptingEvent& reply)>;

    // The application's manager.
    static EventManager& shared();

    void setEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler);
    void removeEventHandler(FourCharCode eventClass, FourCharCode eventID);
    bool hasEventHandler(FourCharCode eventClass, FourCharCode eventID) const;

    // Runs the event's handler with a new reply, current while it runs, and
    // returns the reply. Without a handler the reply carries eventNotHandled;
    // a handler that throws leaves eventFailed with the exception's text.
    ScriptingEvent dispatch(const ScriptingEvent& event);

    // The event being dispatched and its reply, innermost first; null when no
    // handler runs.
    const ScriptingEvent* currentEvent() const;
    ScriptingEvent* currentReplyEvent();

private:
    std::map<std::pair<FourCharCode, FourCharCode>, Handler> handlers_;
    // The events being dispatched and their replies, outermost first.
    std::vector<std::pair<const ScriptingEvent*, ScriptingEvent*>> current_;
};

}  // namespace qf
