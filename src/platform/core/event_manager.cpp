/*
 * Reads and writes the error parameters of reply events and runs the EventManager's handler table.
 * dispatch looks up the handler by its class and ID pair. For the length of the call it pushes
 * pointers to the event and to a local reply onto current_, so currentEvent and currentReplyEvent
 * always see the innermost nested dispatch. It pops them before returning the reply.
 */
#include "platform/core/event_manager.h"

#include <exception>

namespace qf {

std::optional<std::int32_t> ScriptingEvent::errorNumber() const {
    const EventDescriptor* number = parameter(Keyword::errorNumber);
    // No 'errn' at all means the reply carries no error.
    if (number == nullptr) return std::nullopt;
    if (const auto value = number->integerValue()) {
        if (const auto* int32 = std::get_if<std::int32_t>(&*value)) return *int32;
    }
    // An 'errn' that is not a signed 32-bit integer, such as an int16 or text, still reads as an
    // error.
    return ScriptError::eventFailed;  // an error of a form we do not know is still an error
}

std::string ScriptingEvent::errorString() const {
    const EventDescriptor* text = parameter(Keyword::errorString);
    const std::string* value = text != nullptr ? text->stringValue() : nullptr;
    // A missing 'errs', or one that is not text, gives an empty string.
    return value != nullptr ? *value : std::string();
}

void ScriptingEvent::setError(std::int32_t number, std::string text) {
    setParameter(Keyword::errorNumber, EventDescriptor::integer(number));
    setParameter(Keyword::errorString, EventDescriptor::text(std::move(text)));
}

EventManager& EventManager::shared() {
    // A function-local static, built on the first call.
    static EventManager manager;
    return manager;
}

void EventManager::setEventHandler(FourCharCode eventClass, FourCharCode eventID, Handler handler) {
    // Replaces any handler already set for the pair.
    handlers_[{eventClass, eventID}] = std::move(handler);
}

void EventManager::removeEventHandler(FourCharCode eventClass, FourCharCode eventID) {
    handlers_.erase({eventClass, eventID});
}

bool EventManager::hasEventHandler(FourCharCode eventClass, FourCharCode eventID) const {
    return handlers_.contains({eventClass, eventID});
}

ScriptingEvent EventManager::dispatch(const ScriptingEvent& event) {
    ScriptingEvent reply{ScriptingEvent::replyClass, ScriptingEvent::replyID};
    const auto found = handlers_.find({event.eventClass, event.eventID});
    if (found == handlers_.end()) {
        // Nothing is pushed onto current_ on this path, so no handler is current while the error
        // is set.
        reply.setError(ScriptError::eventNotHandled, "Quillframe does not handle the event '" +
                                                         fourCharString(event.eventClass) + "'/'" +
                                                         fourCharString(event.eventID) + "'");
        return reply;
    }
    // The copy keeps the callable alive even when the handler's own call to setEventHandler or
    // removeEventHandler destroys the map entry.
    const Handler handler = found->second;  // the handler may replace or remove itself
    // The pointers refer to the caller's event and to this frame's reply, so they are valid only
    // until dispatch returns.
    current_.emplace_back(&event, &reply);
    try {
        handler(event, reply);
    } catch (const std::exception& error) {
        // Only exceptions derived from std::exception are caught. An error set by the handler
        // before throwing is overwritten.
        reply.setError(ScriptError::eventFailed, error.what());
    }
    current_.pop_back();
    return reply;
}

const ScriptingEvent* EventManager::currentEvent() const {
    // back() is the innermost dispatch, since nested calls push after their callers.
    return current_.empty() ? nullptr : current_.back().first;
}

ScriptingEvent* EventManager::currentReplyEvent() {
    return current_.empty() ? nullptr : current_.back().second;
}

}  // namespace qf
