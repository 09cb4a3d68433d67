// A stand-in for a desktop's StatusNotifierWatcher and host, on the session
// bus named by DBUS_SESSION_BUS_ADDRESS (the tests' private one):
//
//   sni_watcher serve                      owns org.kde.StatusNotifierWatcher;
//                                          prints "watching", then
//                                          "registered SERVICE PATH" for each item
//   sni_watcher props SERVICE PATH         prints the item's properties, one
//                                          "Name=value" a line
//   sni_watcher call SERVICE PATH METHOD X Y [METHOD X Y]...
//                                          Activate, SecondaryActivate or ContextMenu,
//                                          several back to back
//   sni_watcher layout SERVICE MENU_PATH   prints the menu's entries, "id<TAB>label"
//                                          ("-" for a separator's label)
//   sni_watcher event SERVICE MENU_PATH ID sends a "clicked" event for the entry
//
// Each command exits 0 on success; an error from the bus is printed on
// stderr with status 1.
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr int kCallTimeoutMs = 20000;  // the app under test may be slow on a loaded machine

constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

// Takes over the error and frees it. The result is the exit status, so callers can return it
// directly.
int fail(const char* what, GError* error) {
  std::fprintf(stderr, "%s: %s\n", what, error ? error->message : "failed");
  if (error) g_error_free(error);
  return 1;
}

// --- serve -------------------------------------------------------------------------

std::vector<std::string> items;

void on_watcher_call(GDBusConnection* bus, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                     GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  if (std::strcmp(method, "RegisterStatusNotifierItem") == 0) {
    const gchar* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    // A path alone names an object of the caller's own connection.
    const bool path_only = service[0] == '/';
    // An item may register by path or by bus name. "/item" from the sender ":1.42" gives ":1.42"
    // and "/item", while "org.example.App" keeps its name and gets the default path.
    const std::string name = path_only ? sender : service;
    const std::string path = path_only ? service : "/StatusNotifierItem";
    // Items are appended as they come and nothing takes them out, so one that registers twice is
    // listed twice.
    items.push_back(name + path);
    std::printf("registered %s %s\n", name.c_str(), path.c_str());
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(invocation, nullptr);
    g_dbus_connection_emit_signal(bus, nullptr, "/StatusNotifierWatcher", kWatcherName, "StatusNotifierItemRegistered",
                                  g_variant_new("(s)", (name + path).c_str()), nullptr);
    return;
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);  // RegisterStatusNotifierHost
}

GVariant* on_watcher_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                              gpointer) {
  if (std::strcmp(name, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& item : items) g_variant_builder_add(&list, "s", item.c_str());
    return g_variant_builder_end(&list);
  }
  if (std::strcmp(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  // Only ProtocolVersion is left of the three properties in the XML. As with the others, the new
  // value is handed to GDBus, which releases it.
  return g_variant_new_int32(0);
}

const GDBusInterfaceVTable kWatcherVTable = {on_watcher_call, on_watcher_property, nullptr, {}};

// Runs once the bus has granted the name, so a test that waits for this line can register items
// right away.
void on_acquired(GDBusConnection*, const gchar*, gpointer) {
  std::puts("watching");
  std::fflush(stdout);
}

// GLib calls this when the name is refused as well as when it is lost later; either way the loop
// in serve ends.
void on_lost(GDBusConnection*, const gchar* name, gpointer loop) {
  std::fprintf(stderr, "could not own %s\n", name);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

gboolean on_terminate(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

int serve() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail("session bus", error);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kWatcherXml, &error);
  if (!info) return fail("introspection", error);
  // The object must exist before the name is owned, or an item that reacts to the name could call
  // an object that is not there.
  if (!g_dbus_connection_register_object(bus, "/StatusNotifierWatcher", info->interfaces[0], &kWatcherVTable, nullptr,
                                         nullptr, &error)) {
    return fail("export", error);
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Without DO_NOT_QUEUE, a name already taken would leave this process waiting in line instead of
  // calling on_lost.
  g_bus_own_name_on_connection(bus, kWatcherName, G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_acquired, on_lost, loop,
                               nullptr);
  g_unix_signal_add(SIGTERM, on_terminate, loop);
  g_unix_signal_add(SIGINT, on_terminate, loop);
  g_main_loop_run(loop);
  return 0;
}

// --- commands to an item -------------------------------------------------------------

GVariant* call(GDBusConnection* bus, const char* service, const char* path, const char* interface, const char* method,
               GVariant* parameters, GError** error) {
  // Blocks until the reply or the timeout. Floating parameters are consumed; the caller unrefs the
  // reply, which is null when the error is set. No reply type is given, so its shape is not
  // checked here.
  return g_dbus_connection_call_sync(bus, service, path, interface, method, parameters, nullptr, G_DBUS_CALL_FLAGS_NONE,
                                     kCallTimeoutMs, nullptr, error);
}

void print_pixmaps(GVariant* pixmaps) {
  GVariantIter iter;
  g_variant_iter_init(&iter, pixmaps);
  gint32 width = 0, height = 0;
  GVariant* bytes = nullptr;
  std::string sizes;
  // These flags cover all the sizes together: one fully opaque and one fully clear pixel are
  // enough for "yes", even in different pixmaps. An icon with no pixmaps prints no sizes, "match"
  // and "no".
  bool valid = true, opaque = false, clear = false;
  while (g_variant_iter_next(&iter, "(ii@ay)", &width, &height, &bytes)) {
    gsize length = 0;
    const auto* data = static_cast<const guint8*>(g_variant_get_fixed_array(bytes, &length, 1));
    // Four bytes a pixel: a 22x22 pixmap must have 22 * 22 * 4 = 1936 bytes.
    if (length != static_cast<gsize>(width) * height * 4) valid = false;
    for (gsize i = 0; i + 3 < length; i += 4) {  // alpha first: ARGB in network order
      opaque = opaque || data[i] == 255;
      clear = clear || data[i] == 0;
    }
    // The "@ay" in the format hands out a new reference on each turn.
    g_variant_unref(bytes);
    sizes += (sizes.empty() ? "" : " ") + std::to_string(width) + "x" + std::to_string(height);
  }
  std::printf("IconPixmap=%s\n", sizes.c_str());
  std::printf("IconPixmapBytes=%s\n", valid ? "match" : "mismatch");
  std::printf("IconPixmapDrawn=%s\n", opaque && clear ? "yes" : "no");
}

int props(GDBusConnection* bus, const char* service, const char* path) {
  GError* error = nullptr;
  GVariant* reply = call(bus, service, path, "org.freedesktop.DBus.Properties", "GetAll",
                         g_variant_new("(s)", kItemInterface), &error);
  if (!reply) return fail("GetAll", error);
  // The reply is a tuple around the dictionary, so its first child is what gets iterated.
  GVariant* all = g_variant_get_child_value(reply, 0);
  GVariantIter iter;
  g_variant_iter_init(&iter, all);
  const gchar* name = nullptr;
  GVariant* value = nullptr;
  while (g_variant_iter_next(&iter, "{&sv}", &name, &value)) {
    // The icon and the tooltip are picked by name because the type tests below would drop them:
    // neither is a plain string, object path or boolean. Other properties of such types are
    // skipped without a line.
    if (std::strcmp(name, "IconPixmap") == 0) {
      print_pixmaps(value);
    } else if (std::strcmp(name, "ToolTip") == 0) {
      const gchar* title = nullptr;
      // Null pointers skip the icon name, the icon data and the description. The title is borrowed
      // from the value, so it must be printed before the unref below.
      g_variant_get(value, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
      std::printf("ToolTip=%s\n", title);
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_STRING) ||
               g_variant_is_of_type(value, G_VARIANT_TYPE_OBJECT_PATH)) {
      std::printf("%s=%s\n", name, g_variant_get_string(value, nullptr));
    } else if (g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN)) {
      std::printf("%s=%s\n", name, g_variant_get_boolean(value) ? "true" : "false");
    }
    g_variant_unref(value);
  }
  g_variant_unref(all);
  g_variant_unref(reply);
  return 0;
}

// Prints an entry and then its children, depth first. The root at depth 0 only holds the others
// and gets no line.
void print_entry(GVariant* entry, int depth) {
  gint32 id = 0;
  GVariant* properties = nullptr;
  GVariant* children = nullptr;
  g_variant_get(entry, "(i@a{sv}@av)", &id, &properties, &children);
  if (depth > 0) {
    const gchar* label = nullptr;
    const gchar* type = nullptr;
    // A lookup that finds nothing leaves the pointer null, so an entry without a label prints an
    // empty one. The strings belong to the properties, which are therefore released last.
    g_variant_lookup(properties, "label", "&s", &label);
    g_variant_lookup(properties, "type", "&s", &type);
    const bool separator = type && std::strcmp(type, "separator") == 0;
    // The width pads an empty string: depth 1 gets no indent, depth 2 gets two spaces and depth 3
    // four.
    std::printf("%*s%d\t%s\n", (depth - 1) * 2, "", id, separator ? "-" : label ? label : "");
  }
  GVariantIter iter;
  g_variant_iter_init(&iter, children);
  GVariant* child = nullptr;
  // Children come boxed as variants; "v" unwraps each into the (ia{sv}av) shape that print_entry
  // expects.
  while (g_variant_iter_next(&iter, "v", &child)) {
    print_entry(child, depth + 1);
    g_variant_unref(child);
  }
  g_variant_unref(properties);
  g_variant_unref(children);
}

int layout(GDBusConnection* bus, const char* service, const char* path) {
  GError* error = nullptr;
  const gchar* none[] = {nullptr};
  // Asks for the tree from entry 0 down, without a depth limit and with no filter on the
  // properties.
  GVariant* reply = call(bus, service, path, kMenuInterface, "GetLayout", g_variant_new("(ii^as)", 0, -1, none), &error);
  if (!reply) return fail("GetLayout", error);
  // The layout is the second value of the reply; the first is the menu's revision number.
  GVariant* root = g_variant_get_child_value(reply, 1);
  print_entry(root, 0);
  g_variant_unref(root);
  g_variant_unref(reply);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // Comes before the connection below because serve opens its own and stays in its loop.
  if (command == "serve" && argc == 2) return serve();
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) return fail("session bus", error);
  if (command == "props" && argc == 4) return props(bus, argv[2], argv[3]);
  if (command == "layout" && argc == 4) return layout(bus, argv[2], argv[3]);
  // Several calls go back to back, as fast as a host could send them.
  if (command == "call" && argc >= 7 && (argc - 4) % 3 == 0) {
    for (int i = 4; i < argc; i += 3) {
      // Each call waits for its reply before the next is sent, and the first error stops the rest.
      // The error is therefore still null at the start of every turn.
      GVariant* reply = call(bus, argv[2], argv[3], kItemInterface, argv[i],
                             g_variant_new("(ii)", std::atoi(argv[i + 1]), std::atoi(argv[i + 2])), &error);
      if (!reply) return fail(argv[i], error);
      g_variant_unref(reply);
    }
    return 0;
  }
  if (command == "event" && argc == 5) {
    GVariant* reply = call(bus, argv[2], argv[3], kMenuInterface, "Event",
                           g_variant_new("(isvu)", std::atoi(argv[4]), "clicked", g_variant_new_int32(0), 0U), &error);
    if (!reply) return fail("Event", error);
    g_variant_unref(reply);
    return 0;
  }
  std::fprintf(stderr,
               "usage: sni_watcher serve | props SERVICE PATH | call SERVICE PATH METHOD X Y [METHOD X Y]... | "
               "layout SERVICE MENU_PATH | event SERVICE MENU_PATH ID\n");
  // Wrong arguments give 2, which a test can tell from the 1 of a bus error.
  return 2;
}
