// A stand-in for GNOME's session manager on the test's session bus: takes
// client registrations, and on SIGUSR1 asks its client whether the session
// may end, then ends it. Prints each step on stdout for the test to follow.
#include <gio/gio.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The order of the interfaces matters: main exports the first and on_call the second, each by its
// index.
constexpr char kIntrospection[] =
    "<node>"
    "<interface name='org.gnome.SessionManager'>"
    "<method name='RegisterClient'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='o' direction='out'/></method>"
    "</interface>"
    "<interface name='org.gnome.SessionManager.ClientPrivate'>"
    "<method name='EndSessionResponse'><arg type='b' direction='in'/><arg type='s' direction='in'/></method>"
    "</interface>"
    "</node>";
constexpr char kClientInterface[] = "org.gnome.SessionManager.ClientPrivate";

GDBusConnection* bus = nullptr;
GDBusNodeInfo* node = nullptr;
// Each client's object path and application id.
std::map<std::string, std::string> clients;

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// on_call hands this table to each client's object, while the table itself points to on_call, so
// one of them has to be declared ahead.
extern const GDBusInterfaceVTable kVTable;

void on_call(GDBusConnection*, const gchar*, const gchar* path, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "RegisterClient") == 0) {
    const gchar* app_id = nullptr;
    const gchar* startup_id = nullptr;
    g_variant_get(parameters, "(&s&s)", &app_id, &startup_id);
    // Clients are never removed, so the count gives a fresh number each time: the first gets a
    // path ending in Client1, the next Client2.
    const std::string client = "/org/gnome/SessionManager/Client" + std::to_string(clients.size() + 1);
    clients[client] = app_id;
    // The object is exported before its path is returned, so the client can call it as soon as it
    // has the answer.
    g_dbus_connection_register_object(bus, client.c_str(), node->interfaces[1], &kVTable, nullptr, nullptr, nullptr);
    std::printf("registered %s\n", app_id);
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", client.c_str()));
    return;
  }
  // Only EndSessionResponse is left, as the two interfaces declare no other method. The path is
  // that of an object exported above, so it is already a key in the map.
  gboolean may_end = FALSE;
  const gchar* reason = nullptr;
  g_variant_get(parameters, "(b&s)", &may_end, &reason);
  std::printf("response %s %s\n", clients[path].c_str(), may_end ? "true" : "false");
  std::fflush(stdout);
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {}};

gboolean on_end(gpointer) {
  say("ending");
  // Both signals go out back to back, without waiting for an answer to the first. The responses
  // come in later through on_call, once the main loop runs again.
  for (const auto& [path, app_id] : clients) {
    g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), kClientInterface, "QueryEndSession",
                                  g_variant_new("(u)", 0u), nullptr);
    g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), kClientInterface, "EndSession",
                                  g_variant_new("(u)", 0u), nullptr);
  }
  // Keeps the handler, so each further SIGUSR1 goes through the clients again.
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  GError* error = nullptr;
  bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  // Exported before the name is requested, so whoever sees the name appear finds the object there.
  g_dbus_connection_register_object(bus, "/org/gnome/SessionManager", node->interfaces[0], &kVTable, nullptr, nullptr,
                                    nullptr);
  GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "RequestName",
                                                 g_variant_new("(su)", "org.gnome.SessionManager", 4u),
                                                 G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  // Stays 0 when the call fails, so one test covers both a bus error and a refused name.
  guint32 code = 0;
  if (answer) g_variant_get(answer, "(u)", &code);
  if (code != 1) {
    std::fprintf(stderr, "cannot own org.gnome.SessionManager\n");
    return 1;
  }
  g_unix_signal_add(SIGUSR1, on_end, nullptr);
  // Printed only after the SIGUSR1 handler is in place; before that, the signal would kill the
  // process.
  say("ready");
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Nothing quits this loop, so the process runs until it is killed or GIO ends it because the bus
  // connection closed.
  g_main_loop_run(loop);
  return 0;
}
