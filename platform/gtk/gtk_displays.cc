/*
 * Lists the monitors and measures them. displays() and primary_display() both go through
 * monitor_display(), which scales GDK's rectangle, while work_area_of() returns GDK's logical
 * units unscaled, so the two kinds of rectangle must not be mixed. With no display or monitor to
 * ask, the answers are empty.
 */
#include "platform/gtk/gtk_displays.h"

#include <algorithm>

#include "platform/gtk/gtk_platform.h"

namespace corvella::platform {

namespace {

// The primary monitor, else the first; null when there is none.
GdkMonitor* primary_monitor(GdkDisplay* display) {
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  return monitor;
}

GdkMonitor* monitor_of(GtkWidget* window) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkWindow* gdk = gtk_widget_get_window(window);
  // A window that is not realized has no GdkWindow yet, so it counts as being on the primary
  // monitor.
  GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
  return monitor ? monitor : primary_monitor(display);
}

}  // namespace

Display monitor_display(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  // Origin and size are both multiplied: at scale 2, 1920x1080 at x 1920 becomes 3840x2160 at x
  // 3840. The floor of 1 keeps a zero factor from collapsing the rectangle.
  const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  return Display{area.x * scale, area.y * scale, area.width * scale, area.height * scale, static_cast<double>(scale)};
}

Rect work_area_of(GtkWidget* window) {
  GdkMonitor* monitor = monitor_of(window);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return Rect{area.x, area.y, area.width, area.height};
}

std::vector<Display> GtkPlatform::displays() const {
  std::vector<Display> result;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return result;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    if (GdkMonitor* monitor = gdk_display_get_monitor(display, i)) result.push_back(monitor_display(monitor));
  }
  return result;
}

std::optional<Display> GtkPlatform::primary_display() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = primary_monitor(display);
  if (!monitor) return std::nullopt;
  return monitor_display(monitor);
}

}  // namespace corvella::platform
