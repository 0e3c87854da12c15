// The running instance as a later launch meets it, played with GLib's D-Bus
// library (an implementation independent of the application's): it owns the
// application's name on the session bus the environment names, serves
// org.freedesktop.Application on the application's object, prints "owned",
// then one line for each call it gets ("open URI URI ..." or "activate").
// Its argument says what it does with a call:
//
//   answer   answers it and goes on until it is ended (a test stops it with
//            SIGSTOP to play an instance that hangs)
//   vanish   gives the name up and ends without answering, as an instance
//            that quits with the call unanswered (the bus then tells the
//            caller that no answer comes)
//
// Exits with status 0; 2 for a usage error, no bus, or a name it cannot own.

#include <gio/gio.h>

#include <cstdio>
#include <memory>
#include <string>

#include "support/gio/gio_peer.h"

namespace {

constexpr char busName[] = "com.brindlewick.quillframe";
constexpr char objectPath[] = "/com/brindlewick/quillframe";
constexpr char introspection[] =
    "<node>"
    "  <interface name='org.freedesktop.Application'>"
    "    <method name='Activate'><arg type='a{sv}' name='platform_data' direction='in'/></method>"
    "    <method name='Open'>"
    "      <arg type='as' name='uris' direction='in'/>"
    "      <arg type='a{sv}' name='platform_data' direction='in'/>"
    "    </method>"
    "  </interface>"
    "</node>";

using namespace qf::test::gio;

struct NodeInfoDeleter {
    void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};
struct MainLoopDeleter {
    void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};
using Invocation = std::unique_ptr<GDBusMethodInvocation, ObjectDeleter>;
using NodeInfo = std::unique_ptr<GDBusNodeInfo, NodeInfoDeleter>;
using MainLoop = std::unique_ptr<GMainLoop, MainLoopDeleter>;

struct Peer {
    bool vanish = false;
    MainLoop loop{g_main_loop_new(nullptr, FALSE)};
};

// A call on the application's object; the main thread, in the main loop.
void called(GDBusConnection* bus, const gchar*, const gchar*, const gchar*, const gchar* method,
            GVariant* parameters, GDBusMethodInvocation* raw, gpointer data) {
    Invocation invocation(raw);
    auto& peer = *static_cast<Peer*>(data);
    std::string line = "activate";
    if (g_strcmp0(method, "Open") == 0) {
        line = "open";
        const Variant uris(g_variant_get_child_value(parameters, 0));
        for (gsize i = 0; i < g_variant_n_children(uris.get()); ++i) {
            const Variant uri(g_variant_get_child_value(uris.get(), i));
            line += std::string(" ") + g_variant_get_string(uri.get(), nullptr);
        }
    }
    printLine(line);
    if (!peer.vanish) {
        g_dbus_method_invocation_return_value(invocation.release(), nullptr);  // takes it
        return;
    }
    // The name goes first, then the connection with the process: whoever
    // hears that the call goes unanswered finds the name without an owner.
    std::string why;
    if (!askTheBus(bus, "ReleaseName", g_variant_new("(s)", busName), why)) {
        std::fprintf(stderr, "cannot give %s up: %s\n", busName, why.c_str());
    }
    g_main_loop_quit(peer.loop.get());
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "answer" && mode != "vanish") {
        std::fprintf(stderr, "usage: qf_bus_instance_peer answer|vanish\n");
        return 2;
    }
    const Connection bus = sessionBus();
    if (!bus) return 2;
    Peer peer;
    peer.vanish = mode == "vanish";
    const NodeInfo node(g_dbus_node_info_new_for_xml(introspection, nullptr));
    const GDBusInterfaceVTable vtable = {called, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(bus.get(), objectPath, node->interfaces[0],
                                                           &vtable, &peer, nullptr, nullptr);
    if (object == 0) {
        std::fprintf(stderr, "cannot export %s\n", objectPath);
        return 2;
    }
    std::string why;
    const auto answer = askTheBus(bus.get(), "RequestName", g_variant_new("(su)", busName, doNotQueue), why);
    if (answer != primaryOwner) {
        if (answer) why = "RequestName answered " + std::to_string(*answer);
        std::fprintf(stderr, "cannot own %s: %s\n", busName, why.c_str());
        return 2;
    }
    printLine("owned");
    g_main_loop_run(peer.loop.get());
    g_dbus_connection_unregister_object(bus.get(), object);
    return 0;
}
