/*
 * Registers one object with GDBus and passes its calls and property reads to the owner's handlers.
 * The vtable functions get the DBusExport back from the user-data pointer, so it must stay at one
 * address while registered. bus_ is set only once registration has succeeded, and remove() and
 * emit() use it as the sign that the object is exported.
 */
#include "platform/gtk/dbus_export.h"

#include <memory>
#include <utility>

namespace corvella::platform {

namespace {

struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* info) const { g_dbus_node_info_unref(info); }
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer data) {
  static_cast<const DBusExport*>(data)->handle_call(method, parameters, invocation);
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError** error,
                          gpointer data) {
  GVariant* value = static_cast<const DBusExport*>(data)->read_property(name);
  // GDBus expects the error to be set whenever a getter returns null.
  if (!value) g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
  return value;
}

const GDBusInterfaceVTable kVTable = {on_call, on_get_property, nullptr, {}};

}  // namespace

Status DBusExport::add(GDBusConnection* bus, const char* path, const char* xml, const char* interface,
                       std::string_view what) {
  remove();
  GError* error = nullptr;
  std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> info(g_dbus_node_info_new_for_xml(xml, &error));
  if (!info) {
    Error failed{"cannot describe the D-Bus interface of " + std::string(what) + ": " + error->message};
    g_error_free(error);
    return failed;
  }
  // The interface description belongs to info; GDBus takes its own reference, so info can go on
  // return.
  registration_ = g_dbus_connection_register_object(bus, path, g_dbus_node_info_lookup_interface(info.get(), interface),
                                                    &kVTable, this, nullptr, &error);
  if (!registration_) {
    Error failed{"cannot export " + std::string(what) + " at " + path + ": " + error->message};
    g_error_free(error);
    return failed;
  }
  // This reference keeps the connection alive until remove() has unregistered from it.
  bus_ = G_DBUS_CONNECTION(g_object_ref(bus));
  path_ = path;
  return {};
}

void DBusExport::remove() {
  if (!bus_) return;
  g_dbus_connection_unregister_object(bus_, registration_);
  registration_ = 0;
  g_object_unref(std::exchange(bus_, nullptr));
}

void DBusExport::emit(const char* interface, const char* signal, GVariant* parameters) const {
  if (!bus_) {
    // Sending would consume a floating value, so it is sunk and freed here too: callers hand it
    // over either way.
    if (parameters) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  (void)g_dbus_connection_emit_signal(bus_, nullptr, path_.c_str(), interface, signal, parameters, nullptr);
}

}  // namespace corvella::platform
