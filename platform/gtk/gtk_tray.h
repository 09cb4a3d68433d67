// The tray icon and its menu. Where the desktop has a StatusNotifier host the
// icon is a StatusNotifierItem on the session bus; otherwise (and whenever
// that host goes away) an XEmbed status icon stands in, its menu opened by
// the right button only.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.h"
#include "platform/gtk/status_notifier.h"
#include "platform/platform.h"

namespace corvella::platform {

class GtkTray {
 public:
  // Lines a person reading the log should see (the menu that would not
  // open, which tray shows the icon).
  explicit GtkTray(std::function<void(const std::string&)> diagnostic) : diagnostic_(std::move(diagnostic)) {}
  ~GtkTray();
  GtkTray(const GtkTray&) = delete;
  GtkTray& operator=(const GtkTray&) = delete;

  // Fails when the image is malformed or the icon cannot be created.
  [[nodiscard]] Status create(TrayIconSpec definition);
  // Both icons' tooltip; nothing before create().
  void set_tooltip(const std::string& text);
  // The XEmbed icon's tooltip is kept from covering a panel opened from it.
  void set_tooltip_allowed(bool allowed);

  // Signal entry points.
  void handle_button(GdkEventButton* event);
  void handle_menu_item(const std::string& id);
  void popup_menu();
  void try_popup_menu();
  // The XEmbed icon was docked in a tray (or undocked), or no tray took it in time.
  void handle_embedded();
  void handle_embed_wait_over();

 private:
  // A click a StatusNotifier host passed on, as the shell sees clicks.
  void send_click(MouseButton button, ScreenPoint point);
  // The tray menu at a point of the desktop (physical pixels).
  void popup_menu_at(ScreenPoint point);
  void show_xembed_icon(bool visible);
  // Tells the shell whether a tray shows the icon, once per change.
  void report_shown(bool shown);

  std::function<void(const std::string&)> diagnostic_;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GObjectPtr<GtkStatusIcon> icon_;  // the XEmbed icon, while it is shown
  G_GNUC_END_IGNORE_DEPRECATIONS
  GObjectPtr<GdkPixbuf> pixbuf_;      // its image and tooltip, for when it is made
  std::string tooltip_;
  bool tooltip_allowed_ = true;
  OwnedWidget menu_;
  GdkEventPtr trigger_;                     // the press that opened the menu
  std::optional<ScreenPoint> popup_point_;  // or where a host asked for it
  int popup_attempts_ = 0;
  guint retry_source_ = 0;
  std::function<void(const std::string&)> on_menu_item_;
  std::function<void(const TrayEvent&)> on_event_;
  std::function<void(bool)> on_shown_;
  std::optional<bool> reported_shown_;
  guint embed_wait_source_ = 0;  // how long an XEmbed tray may take to dock the icon
  int embed_waits_ = 0;          // waits run so far for the first dock
  std::unique_ptr<StatusNotifier> status_notifier_;
};

}  // namespace corvella::platform
