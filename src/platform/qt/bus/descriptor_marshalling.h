#pragma once

// Event descriptors as D-Bus values, so that any D-Bus library can build and
// read them:
//
//   text                 s
//   integers             y (8-bit unsigned), n, q, i, u, x, t: each keeps its width
//   Boolean, double      b, d
//   list                 av (read: any array; "as" is a list of texts, "ay" of bytes)
//   record ('reco')      a{sv}, keyed by four-character codes (read: any a{s…})
//   anything typed       (sv): the four-character type, then
//     file URL             ('furl', <'file:///tmp/a%20b.mov'>)
//     type or enumerator   ('type', <'QFas'>), also 'enum', 'prop', 'keyw', 'abso'
//     typed record         ('obj ', <{'want': …, …}>) (an object specifier)
//     raw data             ('null', <@ay []>), (any other type, <bytes>)
//
// Reading refuses what is not one of these, and keeps within limits: at most
// maximumValues descriptors, lists and records nested at most maximumDepth
// deep (an event's parameters record not counted), and maximumBytes of text
// and data in one reading. Main thread.

#include <QDBusArgument>
#include <QString>
#include <QVariant>

#include <cstddef>
#include <optional>

#include "platform/core/event_descriptor.h"

namespace qf {

// The D-Bus value of a descriptor: a basic value, or a QDBusArgument holding
// the container (to be wrapped in a QDBusVariant or sent as an argument).
QVariant dbusValue(const EventDescriptor& descriptor);
// A record's fields as an a{sv} argument.
QDBusArgument dbusRecord(const EventDescriptor::Record& fields);

class DescriptorReader {
public:
    static constexpr std::size_t maximumValues = 65536;
    static constexpr int maximumDepth = 16;
    static constexpr std::size_t maximumBytes = std::size_t{16} * 1024 * 1024;

    // A value as QtDBus hands it over (the content of a variant). Nullopt
    // with error() set when it is no descriptor or goes past a limit.
    std::optional<EventDescriptor> read(const QVariant& value);
    // An a{sv} argument as a record's fields, in the order received.
    std::optional<EventDescriptor::Record> readRecord(const QDBusArgument& map);

    const QString& error() const { return error_; }

private:
    std::optional<EventDescriptor> read(const QVariant& value, int depth);
    std::optional<EventDescriptor> readArgument(const QDBusArgument& argument, int depth);
    // A dictionary's fields, their values at depth.
    std::optional<EventDescriptor::Record> readFields(const QDBusArgument& map, int depth);
    std::optional<EventDescriptor> readTyped(const QDBusArgument& structure, int depth);
    std::optional<EventDescriptor> counted(EventDescriptor descriptor);
    // Starts a list or record at depth; false past the limits.
    bool enter(int depth);
    // Counts one more value with bytes of text or data; false past the limits.
    bool count(std::size_t bytes = 0);
    std::nullopt_t fail(QString message);

    std::size_t values_ = 0;
    std::size_t bytes_ = 0;
    QString error_;
};

}  // namespace qf
