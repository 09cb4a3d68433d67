// The tray menu on the session bus as com.canonical.dbusmenu, for the
// StatusNotifier hosts that draw an item's menu themselves.
#pragma once

#include "platform/gtk/dbus_export.h"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/dbus_menu_model.h"
#include "platform/platform.h"

namespace corvella::platform {

class DBusMenuObject {
 public:
  // on_item gets the tray item's id when the host reports a click on it.
  DBusMenuObject(const std::vector<TrayMenuItem>& items, std::function<void(const std::string&)> on_item);
  ~DBusMenuObject();
  DBusMenuObject(const DBusMenuObject&) = delete;
  DBusMenuObject& operator=(const DBusMenuObject&) = delete;

  // Fails with the bus's reason (for example, the path is taken).
  [[nodiscard]] Status export_on(GDBusConnection* bus, const char* path);
  void unexport();

  // What the bus asks of the exported object.
  void handle_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* property(const gchar* name) const;

 private:
  // (ia{sv}av): the entry and, depth levels down (all for -1), its children.
  GVariant* layout(const DBusMenuEntry& entry, int depth, const std::vector<std::string>& names) const;
  // Runs a "clicked" event; false for an id the menu does not have.
  bool event(std::int32_t id, const char* kind);

  DBusMenuModel model_;
  std::function<void(const std::string&)> on_item_;
  DBusExport export_;
};

}  // namespace corvella::platform
