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
//   road NAME MOVIE EXTENSION  the hand-off as an editor plays it: make NAME
//                              ("made <specifier>"), get the asset's
//                              locationInfo through that specifier ("located
//                              <folder URL> <base name>"), render (copy) MOVIE
//                              into that folder as the base name with
//                              EXTENSION ("rendered <path>"), open it
//                              ("opened …"), then "the reply names the asset"
//                              when the reply is that one specifier, else
//                              "the reply names something else"
//   own NAME                   owns NAME on the bus from now on ("owned NAME",
//                              or "not owned NAME <RequestName's answer>")
//   hold                       waits until standard input ends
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

#include "support/gio/gio_peer.h"

namespace {

using namespace qf::test::gio;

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

// Prints the "opened" line; the reply, when there is one.
std::optional<Variant> open(GDBusConnection* bus, const std::vector<std::string>& paths) {
    GVariantBuilder files;
    g_variant_builder_init(&files, G_VARIANT_TYPE("av"));
    for (const std::string& path : paths) {
        const Text uri(g_filename_to_uri(path.c_str(), nullptr, nullptr));
        g_variant_builder_add(&files, "v", g_variant_new("(sv)", "furl", g_variant_new_string(uri.get())));
    }
    GVariantBuilder parameters;
    g_variant_builder_init(&parameters, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&parameters, "{sv}", "----", g_variant_builder_end(&files));
    auto reply = sendEvent(bus, "aevt", "odoc", g_variant_builder_end(&parameters));
    if (!reply) return std::nullopt;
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
    return reply;
}

// The user fields of a user-defined record ({'usrf': <[key, value, …]>}) as
// pairs of texts; values that are not text are left out.
std::vector<std::pair<std::string, std::string>> userFields(GVariant* record) {
    std::vector<std::pair<std::string, std::string>> fields;
    if (record == nullptr || !g_variant_is_of_type(record, G_VARIANT_TYPE("a{sv}"))) return fields;
    const Variant list(g_variant_lookup_value(record, "usrf", G_VARIANT_TYPE("av")));
    if (!list) return fields;
    for (gsize i = 0; i + 1 < g_variant_n_children(list.get()); i += 2) {
        const Variant key(g_variant_get_child_value(list.get(), i));
        const Variant value(g_variant_get_child_value(list.get(), i + 1));
        const Variant keyText(g_variant_get_variant(key.get()));
        const Variant valueText(g_variant_get_variant(value.get()));
        if (g_variant_is_of_type(keyText.get(), G_VARIANT_TYPE_STRING) &&
            g_variant_is_of_type(valueText.get(), G_VARIANT_TYPE_STRING)) {
            fields.emplace_back(g_variant_get_string(keyText.get(), nullptr),
                                g_variant_get_string(valueText.get(), nullptr));
        }
    }
    return fields;
}

void road(GDBusConnection* bus, const std::string& name, const std::string& movie,
          const std::string& extension) {
    GVariant* makeParameters =
        g_variant_new_parsed("{'kocl': <('type', <'QFas'>)>, 'prdt': <{'pnam': <%s>}>}", name.c_str());
    const auto made = sendEvent(bus, "core", "crel", makeParameters);
    if (!made) return;
    const Variant specifier = directObject(made->get());
    if (!specifier) return printLine("made nothing");
    printLine("made " + printed(specifier.get()));

    // The asset's location information, through the specifier the make answered with.
    GVariant* getParameters = g_variant_new_parsed(
        "{'----': <('obj ', <{'want': <('type', <'prop'>)>, 'from': <%*>, 'form': <('enum', <'prop'>)>, "
        "'seld': <('prop', <'QFli'>)>}>)>}",
        specifier.get());
    const auto located = sendEvent(bus, "core", "getd", getParameters);
    if (!located) return;
    const Variant location = directObject(located->get());
    std::string folder, basename;
    for (const auto& [key, value] : userFields(location.get())) {
        if (key == "folder") folder = value;
        if (key == "basename") basename = value;
    }
    if (folder.empty() || basename.empty()) {
        return printLine("located nothing in " +
                         (location ? printed(location.get()) : std::string("no answer")));
    }
    printLine("located " + folder + " " + basename);

    // Rendered: a copy of the movie, written through GIO from the folder's URL.
    const std::unique_ptr<GFile, ObjectDeleter> directory(g_file_new_for_uri(folder.c_str()));
    const std::unique_ptr<GFile, ObjectDeleter> rendered(
        g_file_get_child(directory.get(), (basename + "." + extension).c_str()));
    const std::unique_ptr<GFile, ObjectDeleter> source(g_file_new_for_path(movie.c_str()));
    GError* raw = nullptr;
    const gboolean copied =
        g_file_copy(source.get(), rendered.get(), G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &raw);
    const Error copyError(raw);
    const Text path(g_file_get_path(rendered.get()));
    if (!copied || !path) {
        return printLine(std::string("not rendered: ") + (copyError ? copyError->message : "no local path"));
    }
    printLine(std::string("rendered ") + path.get());

    const auto opened = open(bus, {path.get()});
    if (!opened) return;
    const Variant answered = directObject(opened->get());
    const bool named = answered && g_variant_is_of_type(answered.get(), G_VARIANT_TYPE("av")) &&
                       g_variant_n_children(answered.get()) == 1 && [&] {
                           const Variant item(g_variant_get_child_value(answered.get(), 0));
                           const Variant only(g_variant_get_variant(item.get()));
                           return g_variant_equal(only.get(), specifier.get()) != FALSE;
                       }();
    printLine(named ? "the reply names the asset" : "the reply names something else");
}

void own(GDBusConnection* bus, const std::string& name) {
    std::string why;
    const auto answer = askTheBus(bus, "RequestName", g_variant_new("(su)", name.c_str(), doNotQueue), why);
    printLine(answer == primaryOwner ? "owned " + name
                                     : "not owned " + name + " " + (answer ? std::to_string(*answer) : why));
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
                 "open PATH... | share NAME MOVIE FOLDER | road NAME MOVIE EXTENSION | own NAME | hold | "
                 "huge|deep CLASS ID COUNT)...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const Connection bus = sessionBus();
    if (!bus) return 2;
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
        } else if (command == "road" && operands >= 3) {
            road(bus.get(), args[i + 1], args[i + 2], args[i + 3]);
            i += 4;
        } else if (command == "own" && operands >= 1) {
            own(bus.get(), args[i + 1]);
            i += 2;
        } else if (command == "hold") {
            while (std::fgetc(stdin) != EOF) {
            }
            i += 1;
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
