#pragma once

// The standard object-model events over the application's object model, each
// with an object specifier as its direct object ('----'; see
// object_specifier_resolver.h for what it may name):
//
//   get    ('core'/'getd')  the value: an object's specifier (the
//                           application's is the null descriptor), a
//                           property's value, or a list of them
//   set    ('core'/'setd')  a writable property (of each object of a list) to
//                           'data'; answers nothing
//   count  ('core'/'cnte')  the elements of class 'kocl' of the object named
//                           ('----' absent: the application), or the items of
//                           the list named (of class 'kocl' when given); an
//                           integer
//   exists ('core'/'doex')  whether the object or property named exists (a
//                           list: whether it has items); a Boolean
//
// Property values travel as the scripting definition types them: text and
// Booleans as such, files through descriptorWithURL, user-defined records
// through descriptorWithObject (values as text); a file or text property
// without a value reads as missing value ('msng'). Setting metadata or
// dataOptions takes a record (its user fields; other fields are not read,
// and a record without user fields is an empty one), or missing value or the
// null descriptor for none. User fields that are no list of text keys each
// followed by a value, or whose records and lists inside are not (see
// wellFormedUserDefinedRecordWithDescriptor), are of the wrong type.
//
// Errors, in the reply: what the resolver reports; parameterMissing without
// '----' (or, for set, 'data'); notModifiable for a read-only property or an
// object itself; coercionFailed for a value or class of the wrong type.
// Nothing is changed by a set that fails. Main thread.

#include "app/scripting/qf_application.h"
#include "platform/core/event_manager.h"

namespace qf {

void handleGetDataEvent(const QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply);
void handleSetDataEvent(QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply);
void handleCountEvent(const QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply);
void handleExistsEvent(const QFApplication& application, const ScriptingEvent& event, ScriptingEvent& reply);

// Registers the four handlers with events, for application (which must
// outlive them), and takes them away again.
void installObjectModelEventHandlers(EventManager& events, QFApplication& application);
void removeObjectModelEventHandlers(EventManager& events);

// The descriptor of a property's value, as the definition types it.
EventDescriptor propertyValueDescriptor(const QFAsset& asset, const scripting::PropertyDefinition& property);

}  // namespace qf
