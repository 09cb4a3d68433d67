// The tray icon on the session bus as org.kde.StatusNotifierItem: what a
// StatusNotifier host reads to draw it and the clicks it passes back.
#pragma once

#include "platform/gtk/dbus_export.h"

#include <gio/gio.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gtk/icon_pixmap.h"
#include "platform/platform.h"

namespace corvella::platform {

// What the item shows.
struct SniContent {
  std::string id;                  // stable, remembered by hosts across runs
  std::string title;
  std::string tooltip;
  std::vector<IconPixmap> pixmaps;
  std::string menu_path;           // the DBusMenu object's path
};

// What a host asks of the item; points are in the desktop's physical pixels.
struct SniActions {
  std::function<void(ScreenPoint)> activate;            // left click
  std::function<void(ScreenPoint)> secondary_activate;  // middle click
  std::function<void(ScreenPoint)> context_menu;        // right click, where the host draws no menu itself
};

class StatusNotifierItemObject {
 public:
  StatusNotifierItemObject(SniContent content, SniActions actions);
  ~StatusNotifierItemObject();
  StatusNotifierItemObject(const StatusNotifierItemObject&) = delete;
  StatusNotifierItemObject& operator=(const StatusNotifierItemObject&) = delete;

  // Fails with the bus's reason (for example, the path is taken).
  [[nodiscard]] Status export_on(GDBusConnection* bus, const char* path);
  void unexport();
  // The new text, and NewToolTip for hosts while exported.
  void set_tooltip(const std::string& text);

  // What the bus asks of the exported object.
  void handle_call(const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation);
  GVariant* property(const gchar* name) const;

 private:
  SniContent content_;
  SniActions actions_;
  GVariant* pixmaps_ = nullptr;  // a(iiay), built once
  // Last: unexported before anything the bus's calls use goes.
  DBusExport export_;
};

}  // namespace corvella::platform
