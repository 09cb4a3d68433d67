// Follows how the desktop wants applications to look: GTK's settings (window
// buttons, interface font, text scaling, theme) and, where it runs, the
// Settings portal's colour scheme and accent colour, which win over the theme.
#pragma once

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/gtk/desktop_look.h"

namespace corvella::platform {

class DesktopLookWatcher {
 public:
  DesktopLookWatcher() = default;
  DesktopLookWatcher(const DesktopLookWatcher&) = delete;
  DesktopLookWatcher& operator=(const DesktopLookWatcher&) = delete;
  ~DesktopLookWatcher();

  // Reads GTK's settings now and the portal's as it answers, and calls
  // `changed` after every change from then on. Needs an open display.
  void start(std::function<void()> changed);
  const DesktopLook& look() const { return look_; }

  // Entry points of the C callbacks.
  void read_gtk_settings();
  void portal_setting(const std::string& key, GVariant* value);
  void portal_appeared();
  void portal_vanished();
  void compositing_changed();

 private:
  void update();
  void read_portal_async(const char* key);

  std::function<void()> changed_;
  DesktopLook look_;      // what the pages were told
  DesktopLook gtk_look_;  // GTK's layout and font
  GtkSettings* settings_ = nullptr;
  GDBusConnection* bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  guint signal_id_ = 0;
  guint watch_id_ = 0;
  // GTK's own word, and the portal's where it gives one.
  bool theme_dark_ = false;
  std::optional<bool> portal_dark_;
  std::optional<std::string> portal_accent_;
};

}  // namespace corvella::platform
