#pragma once

// Conversions between event descriptors and plain script values, as scripting
// needs them for user-defined records, lists, text, integers and file URLs.
//
//   descriptor                 value
//   record (its 'usrf' list)   dictionary  (from descriptor: each text key and
//                                           the value of the item behind it)
//                              dictionary → record: values always as text
//   list                       array       (each item converted)
//   text                       string
//   integer                    integer of the same width and signedness
//   file URL                   URL (nothing when the text is no URL)
//   anything else              raw data with the descriptor's type, logged
//                              "Creating NSData for AE desc type <type>."
//
// Main thread (the system-log line may come from any thread).

#include <optional>
#include <string>

#include "platform/core/event_descriptor.h"
#include "platform/core/script_value.h"

namespace qf {

// A record's user fields ('usrf': key, value, key, value …) as a dictionary.
// A pair goes in only when its key is text and its value converts; an odd
// last item, and fields outside the 'usrf' list, are not read. A record
// without user fields is an empty dictionary.
ScriptValue::Dictionary userDefinedRecordWithDescriptor(const EventDescriptor& record);
// The same dictionary when the conversion leaves nothing out: the user fields
// (when there are any) a list of text keys, each followed by a value that
// converts, and the records and lists among those values just as whole;
// nullopt otherwise.
std::optional<ScriptValue::Dictionary> wellFormedUserDefinedRecordWithDescriptor(
    const EventDescriptor& record);
// A record whose 'usrf' list holds each key as text followed by its value as
// text (a string as it is, anything else as its description).
EventDescriptor userDefinedRecordDescriptor(const ScriptValue::Dictionary& dictionary);

// A list's items, each converted; an item that converts to nothing is left out.
ScriptValue::Array userListWithDescriptor(const EventDescriptor& list);
// A list of each element's descriptorWithObject.
EventDescriptor userListDescriptor(const ScriptValue::Array& array);

// array → list, dictionary → user-defined record, string → text, URL → file
// URL, anything else → text of its description.
EventDescriptor descriptorWithObject(const ScriptValue& value);
// See the table above; nullopt only for a file URL that is no URL.
std::optional<ScriptValue> objectValue(const EventDescriptor& descriptor);

// A file-URL descriptor of the URL's text, white space percent-encoded.
EventDescriptor descriptorWithURL(const std::string& url);
// The URL of a file-URL descriptor whose text is a URL; nullopt otherwise.
std::optional<std::string> urlValue(const EventDescriptor& descriptor);

}  // namespace qf
