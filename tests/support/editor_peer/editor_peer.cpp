// The video editor, as far as Quillframe sees it: a program that sends the
// application scripting events over the session bus (the bus the environment
// names) with GLib's D-Bus library. Each command prints one line:
//
//   send CLASS ID PARAMETERS   one event; PARAMETERS is an a{sv} in GVariant
//                              text → "reply <the reply's a{sv}>"
//   roundtrip CLASS ID PARAMETERS
//                              the same → "same" when the reply equals the
//                              parameters (type and value), else "differs
//                              <the reply's a{sv}>"
//   raw ARGUMENTS              SendEvent with any arguments (a tuple in
//                              GVariant text) → "reply <the reply>"
//   make NAME                  makes an asset named NAME → "made <specifier>"
//   open PATH...               opens the files in one event → "opened
//                              <specifier> <specifier> …" (the reply's list)
//   share NAME MOVIE FOLDER    make NAME, render (copy) MOVIE to
//                              FOLDER/quillframe-NAME.mov, open that file:
//                              the "made" and "opened" lines
//   huge CLASS ID COUNT        an event whose direct object is a list of
//                              COUNT integers → "reply <the reply's a{sv}>"
//   deep CLASS ID DEPTH        an event whose direct object is a list nested
//                              DEPTH deep → "reply <the reply's a{sv}>"
//
// A specifier is printed in GVariant text. A call that fails prints
// "error <D-Bus error name>: <message>"; the peer goes on with the next
// command and exits with status 0 (2 for a usage error or no bus).

#include <gio/gio.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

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

void printLine(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string printed(GVariant* value) {
    const Text text(g_variant_print(value, TRUE));
    return text.get();
}

// SendEvent with these arguments (floating, taken): the reply's arguments, or
// nothing when the call failed (the error is printed).
std::optional<Variant> call(GDBusConnection* bus, GVariant* arguments) {
    GError* raw = nullptr;
    Variant result(g_dbus_connection_call_sync(bus, "com.brindlewick.quillframe",
                                               "/com/brindlewick/quillframe",
                                               "com.brindlewick.quillframe.Scripting", "SendEvent", arguments,
                                               nullptr, G_DBUS_CALL_FLAGS_NONE, 120000, nullptr, &raw));
    const Error error(raw);
    if (!result) {
        const Text name(g_dbus_error_get_remote_error(error.get()));
        g_dbus_error_strip_remote_error(error.get());
        printLine(std::string("error ") + (name ? name.get() : "(local)") + ": " + error->message);
        return std::nullopt;
    }
    return result;
}

// The reply's a{sv}, or nothing when the call failed (the error is printed).
std::optional<Variant> sendEvent(GDBusConnection* bus, const std::string& eventClass,
                                 const std::string& eventID, GVariant* parameters) {
    auto result = call(bus, g_variant_new("(ss@a{sv})", eventClass.c_str(), eventID.c_str(), parameters));
    if (!result) return std::nullopt;
    if (!g_variant_is_of_type(result->get(), G_VARIANT_TYPE("(a{sv})"))) {
        printLine("error (local): a reply of type " + std::string(g_variant_get_type_string(result->get())));
        return std::nullopt;
    }
    return Variant(g_variant_get_child_value(result->get(), 0));
}

// Text in GVariant form as a value (floating) of type, or of the type the text
// says when type is null; nullptr when it does not parse.
GVariant* parsed(const char* type, const std::string& text) {
    GError* raw = nullptr;
    GVariant* value =
        g_variant_parse(type ? G_VARIANT_TYPE(type) : nullptr, text.c_str(), nullptr, nullptr, &raw);
    const Error error(raw);
    if (value == nullptr) std::fprintf(stderr, "cannot read %s: %s\n", text.c_str(), error->message);
    return value;
}

// The direct object of a reply (the value in its variant), when it has one.
Variant directObject(GVariant* reply) { return Variant(g_variant_lookup_value(reply, "----", nullptr)); }

std::optional<std::string> make(GDBusConnection* bus, const std::string& name) {
    GVariant* parameters =
        g_variant_new_parsed("{'kocl': <('type', <'QFas'>)>, 'prdt': <{'pnam': <%s>}>}", name.c_str());
    const auto reply = sendEvent(bus, "core", "crel", parameters);
    if (!reply) return std::nullopt;
    const Variant specifier = directObject(reply->get());
    const std::string text = specifier ? printed(specifier.get()) : "none";
    printLine("made " + text);
    return text;
}

void open(GDBusConnection* bus, const std::vector<std::string>& paths) {
    GVariantBuilder files;
    g_variant_builder_init(&files, G_VARIANT_TYPE("av"));
    for (const std::string& path : paths) {
        const Text uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        g_variant_builder_add(&files, "v", g_variant_new("(sv)", "furl", g_variant_new_string(uri.get())));
    }
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&parameters, "{sv}", "----", g_variant_builder_end(&files));
    const auto reply = sendEvent(bus, "aevt", "odoc", g_variant_builder_end(&parameters));
    if (!reply) return;
    std::string line = "opened";
    const Variant list = directObject(reply->get());
    if (list && g_variant_is_of_type(list.get(), G_VARIANT_TYPE("av"))) {
        for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
            const Variant item(g_variant_get_child_value(list.get(), i));
            const Variant specifier(g_variant_get_variant(item.get()));
            line += " " + printed(specifier.get());
        }
    } else if (list) {
        line += " (not a list) " + printed(list.get());
    }
    printLine(line);
}

// An event with this direct object; prints its reply.
void sendDirectObject(GDBusConnection* bus, const std::string& eventClass, const std::string& eventID,
                      GVariant* directObjectValue) {
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&parameters, "{sv}", "----", directObjectValue);
    if (const auto reply = sendEvent(bus, eventClass, eventID, g_variant_builder_end(&parameters))) {
        printLine("reply " + printed(reply->get()));
    }
}

GVariant* hugeList(unsigned long count) {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("av"));
    for (unsigned long i = 0; i < count; ++i) g_variant_builder_add(&items, "v", g_variant_new_int32(1));
    return g_variant_builder_end(&items);
}

GVariant* deepList(unsigned long depth) {
    GVariant* value = g_variant_new_int32(0);
    for (unsigned long level = 0; level < depth; ++level) {
        GVariant* items[] = {g_variant_new_variant(value)};
        value = g_variant_new_array(G_VARIANT_TYPE_VARIANT, items, 1);
    }
    return value;
}

int usage() {
    std::fprintf(stderr,
                 "usage: qf_editor_peer (send|roundtrip CLASS ID PARAMETERS | raw ARGUMENTS | make NAME | "
                 "open PATH... | share NAME MOVIE FOLDER | huge|deep CLASS ID COUNT)...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    GError* raw = nullptr;
    const Connection bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw));
    const Error busError(raw);
    if (!bus) {
        std::fprintf(stderr, "no session bus: %s\n", busError->message);
        return 2;
    }
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i < args.size();) {
        const std::string& command = args[i];
        const auto operands = args.size() - i - 1;
        if ((command == "send" || command == "roundtrip") && operands >= 3) {
            GVariant* parameters = parsed("a{sv}", args[i + 3]);
            if (parameters == nullptr) return 2;
            const Variant sent(g_variant_ref_sink(parameters));
            if (const auto reply = sendEvent(bus.get(), args[i + 1], args[i + 2], sent.get())) {
                if (command == "send") {
                    printLine("reply " + printed(reply->get()));
                } else {
                    printLine(g_variant_equal(reply->get(), sent.get()) ? "same"
                                                                        : "differs " + printed(reply->get()));
                }
            }
            i += 4;
        } else if (command == "raw" && operands >= 1) {
            GVariant* arguments = parsed(nullptr, args[i + 1]);
            if (arguments == nullptr || !g_variant_is_of_type(arguments, G_VARIANT_TYPE_TUPLE)) return 2;
            if (const auto reply = call(bus.get(), arguments)) printLine("reply " + printed(reply->get()));
            i += 2;
        } else if (command == "make" && operands >= 1) {
            make(bus.get(), args[i + 1]);
            i += 2;
        } else if (command == "open" && operands >= 1) {
            std::vector<std::string> paths;
            for (++i; i < args.size() && args[i].starts_with('/'); ++i) paths.push_back(args[i]);
            open(bus.get(), paths);
        } else if (command == "share" && operands >= 3) {
            const std::string& name = args[i + 1];
            if (make(bus.get(), name)) {
                const auto rendered = std::filesystem::path(args[i + 3]) / ("quillframe-" + name + ".mov");
                std::filesystem::copy_file(args[i + 2], rendered,
                                           std::filesystem::copy_options::overwrite_existing);
                open(bus.get(), {rendered.string()});
            }
            i += 4;
        } else if ((command == "huge" || command == "deep") && operands >= 3) {
            const unsigned long count = std::stoul(args[i + 3]);
            GVariant* value = command == "huge" ? hugeList(count) : deepList(count);
            sendDirectObject(bus.get(), args[i + 1], args[i + 2], value);
            i += 4;
        } else {
            return usage();
        }
    }
    return 0;
}
