// Owning pointers for the GLib and GTK objects the backend keeps: each is
// released with its own function when its owner goes.
#pragma once

#include <gtk/gtk.h>

#include <memory>

namespace corvella::platform {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

// One reference to a GObject.
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// A widget that no container owns (a menu): destroyed, then our reference dropped.
struct WidgetRelease {
  void operator()(GtkWidget* widget) const {
    if (!widget) return;
    gtk_widget_destroy(widget);
    g_object_unref(widget);
  }
};
using OwnedWidget = std::unique_ptr<GtkWidget, WidgetRelease>;

// Takes a fresh widget's floating reference as ours.
inline OwnedWidget own_widget(GtkWidget* widget) {
  return OwnedWidget(widget ? GTK_WIDGET(g_object_ref_sink(widget)) : nullptr);
}

struct GdkEventFree {
  void operator()(GdkEvent* event) const {
    if (event) gdk_event_free(event);
  }
};
using GdkEventPtr = std::unique_ptr<GdkEvent, GdkEventFree>;

}  // namespace corvella::platform
