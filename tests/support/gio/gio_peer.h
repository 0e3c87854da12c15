#pragma once

// What the test programs that play a peer on the session bus with GLib's
// D-Bus library share: GLib's values held by unique_ptr, the lines they print,
// and the bus's own calls.

#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace qf::test::gio {

struct VariantDeleter {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
struct TextDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
struct ObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using Variant = std::unique_ptr<GVariant, VariantDeleter>;
using Error = std::unique_ptr<GError, ErrorDeleter>;
using Text = std::unique_ptr<gchar, TextDeleter>;
using Connection = std::unique_ptr<GDBusConnection, ObjectDeleter>;

// One line on standard output, at once (the test reads it as it comes).
inline void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// The session bus the environment names; null, said on standard error, when
// there is none.
inline Connection sessionBus() {
    GError* raw = nullptr;
    Connection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const Error error(raw);
    if (!bus) std::fprintf(stderr, "no session bus: %s\n", error->message);
    return bus;
}

// RequestName's flag that asks for no place in the queue, and its answer
// when the name is the caller's now.
inline constexpr guint32 doNotQueue = 4;
inline constexpr guint32 primaryOwner = 1;

// A call of the bus itself (org.freedesktop.DBus) whose answer is one number,
// with arguments (floating, taken): that number, or nullopt with the error's
// message in why.
inline std::optional<guint32> askTheBus(GDBusConnection* bus, const char* method, GVariant* arguments,
                                        std::string& why) {
    GError* raw = nullptr;
    const Variant result(g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, arguments,
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 30000, nullptr, &raw));
    const Error error(raw);
    if (!result) {
        why = error->message;
        return std::nullopt;
    }
    guint32 answer = 0;
    g_variant_get(result.get(), "(u)", &answer);
    return answer;
}

}  // namespace qf::test::gio
