// The tray icon's life on the session bus: the item and its menu exported,
// registered with the desktop's StatusNotifierWatcher whenever one is on the
// bus, and a report each time a host starts or stops showing the icon, so
// the XEmbed icon can stand in meanwhile.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/dbus_menu.h"
#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/sni_item.h"

namespace corvella::platform {

class StatusNotifier {
 public:
  struct Handlers {
    SniActions actions;
    std::function<void(const std::string& id)> on_menu_item;
    // true: a StatusNotifier host shows the icon; false: none does (no
    // session bus, no watcher, or the watcher refused it). Told on each change.
    std::function<void(bool hosted)> on_hosted;
    std::function<void(const std::string& line)> diagnostic;
  };

  StatusNotifier(SniContent content, const std::vector<TrayMenuItem>& menu, Handlers handlers);
  ~StatusNotifier();
  StatusNotifier(const StatusNotifier&) = delete;
  StatusNotifier& operator=(const StatusNotifier&) = delete;

  // Connects to the session bus in the background; on_hosted tells the outcome.
  void start();
  void set_tooltip(const std::string& text) { item_.set_tooltip(text); }

  // Entry points of the GIO callbacks.
  void handle_bus(GDBusConnection* bus, const GError* error);
  void handle_watcher(bool present);
  void handle_name(bool owned);
  void handle_registered(const GError* error);
  void handle_no_answer();

 private:
  void register_item();
  void set_hosted(bool hosted);

  std::string bus_name_;
  StatusNotifierItemObject item_;
  DBusMenuObject menu_;
  Handlers handlers_;
  GObjectPtr<GCancellable> connecting_;
  GObjectPtr<GCancellable> registering_;
  GObjectPtr<GDBusConnection> bus_;
  guint own_id_ = 0;
  guint watch_id_ = 0;
  guint no_answer_source_ = 0;
  bool name_owned_ = false;
  bool watcher_present_ = false;
  bool decided_ = false;  // on_hosted has been told once
  bool hosted_ = false;
};

}  // namespace corvella::platform
