#include "platform/gtk/gtk_page.h"

#include "platform/gtk/gtk_platform.h"

namespace corvella::platform {

namespace {

// --- the window's own signals -------------------------------------------------

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  return page->owner->handle_close_request(*page) ? TRUE : FALSE;
}

void on_active_changed(GObject* window, GParamSpec*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  const bool active = gtk_window_is_active(GTK_WINDOW(window));
  // A loss can arrive after the window was hidden and shown again: it belongs
  // to the earlier showing, and would hide a window that just opened.
  if (!active && !page->active_since_shown) return;
  page->active_since_shown = active;
  page->owner->handle_focus_change(*page, active);
}

void on_destroy(GtkWidget*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  page->owner->handle_window_destroyed(*page);
}

gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  if (page->place_pending) page->owner->fit_to_work_area(*page, true);
  page->owner->note_window_placed(*page);
  return FALSE;
}

void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  page->owner->update_shape(*page);
}

// --- resizing from the edges ------------------------------------------------------

// How far in from the window's edge a press resizes it, and how far along
// the edge the corners reach; the rounded corners are transparent anyway.
constexpr double kResizeBorder = 6;
constexpr double kResizeCorner = 20;

// The edge or corner of a resizable window under a point of its page.
std::optional<GdkWindowEdge> resize_edge(const GtkPage& page, double x, double y) {
  if (!page.resizable || gtk_window_is_maximized(GTK_WINDOW(page.window))) return std::nullopt;
  const double width = gtk_widget_get_allocated_width(GTK_WIDGET(page.view));
  const double height = gtk_widget_get_allocated_height(GTK_WIDGET(page.view));
  const bool left = x < kResizeBorder, right = x >= width - kResizeBorder;
  const bool top = y < kResizeBorder, bottom = y >= height - kResizeBorder;
  if (!left && !right && !top && !bottom) return std::nullopt;
  const bool near_left = x < kResizeCorner, near_right = x >= width - kResizeCorner;
  const bool near_top = y < kResizeCorner, near_bottom = y >= height - kResizeCorner;
  if ((top || left) && near_top && near_left) return GDK_WINDOW_EDGE_NORTH_WEST;
  if ((top || right) && near_top && near_right) return GDK_WINDOW_EDGE_NORTH_EAST;
  if ((bottom || left) && near_bottom && near_left) return GDK_WINDOW_EDGE_SOUTH_WEST;
  if ((bottom || right) && near_bottom && near_right) return GDK_WINDOW_EDGE_SOUTH_EAST;
  if (top) return GDK_WINDOW_EDGE_NORTH;
  if (bottom) return GDK_WINDOW_EDGE_SOUTH;
  return left ? GDK_WINDOW_EDGE_WEST : GDK_WINDOW_EDGE_EAST;
}

const char* edge_cursor(GdkWindowEdge edge) {
  switch (edge) {
    case GDK_WINDOW_EDGE_NORTH_WEST: return "nw-resize";
    case GDK_WINDOW_EDGE_NORTH: return "n-resize";
    case GDK_WINDOW_EDGE_NORTH_EAST: return "ne-resize";
    case GDK_WINDOW_EDGE_WEST: return "w-resize";
    case GDK_WINDOW_EDGE_EAST: return "e-resize";
    case GDK_WINDOW_EDGE_SOUTH_WEST: return "sw-resize";
    case GDK_WINDOW_EDGE_SOUTH: return "s-resize";
    case GDK_WINDOW_EDGE_SOUTH_EAST: return "se-resize";
  }
  return "default";
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    // The page draws to the window's edge, so the edge is ours before it is the page's.
    if (auto edge = resize_edge(*page, event->x, event->y)) {
      gtk_window_begin_resize_drag(GTK_WINDOW(page->window), *edge, static_cast<gint>(event->button),
                                   static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
      return TRUE;
    }
  }
  if (event->type == GDK_BUTTON_PRESS) {
    page->last_press = {event->button, static_cast<gint>(event->x_root),
                        static_cast<gint>(event->y_root), event->time};
  }
  return FALSE;  // the page still gets the press
}

gboolean on_motion(GtkWidget* widget, GdkEventMotion* event, gpointer data) {
  auto* page = static_cast<GtkPage*>(data);
  const auto edge = resize_edge(*page, event->x, event->y);
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (!edge) {
    // Back over the page: it sets its own cursor again from here on.
    if (page->resize_cursor && gdk) gdk_window_set_cursor(gdk, nullptr);
    page->resize_cursor = false;
    return FALSE;
  }
  if (gdk) {
    GdkCursor* cursor = gdk_cursor_new_from_name(gtk_widget_get_display(widget), edge_cursor(*edge));
    gdk_window_set_cursor(gdk, cursor);
    if (cursor) g_object_unref(cursor);
  }
  page->resize_cursor = true;
  return TRUE;  // the page would put its own cursor back
}

}  // namespace

void connect_window_signals(GtkPage& page) {
  g_signal_connect(page.window, "configure-event", G_CALLBACK(on_configure), &page);
  g_signal_connect(page.window, "size-allocate", G_CALLBACK(on_size_allocate), &page);
  g_signal_connect(page.window, "delete-event", G_CALLBACK(on_delete_event), &page);
  g_signal_connect(page.window, "notify::is-active", G_CALLBACK(on_active_changed), &page);
  g_signal_connect(page.window, "destroy", G_CALLBACK(on_destroy), &page);
}

void connect_edge_signals(GtkPage& page) {
  g_signal_connect(page.view, "button-press-event", G_CALLBACK(on_button_press), &page);
  g_signal_connect(page.view, "motion-notify-event", G_CALLBACK(on_motion), &page);
}

}  // namespace corvella::platform
