// One window of the application: a GTK window holding the web view that
// shows its page, and what the backend remembers about it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "platform/platform.h"

namespace corvella::platform {

class GtkPlatform;

// The last button press a page received; a window move starts from it.
struct PointerPress {
  guint button = 0;
  gint root_x = 0, root_y = 0;
  guint32 time = 0;
};

struct GtkPage {
  std::string label;
  GtkWidget* window = nullptr;      // GtkWindow; destroyed by the platform
  WebKitWebView* view = nullptr;    // owned by the window
  GtkPlatform* owner = nullptr;
  PointerPress last_press;
  WindowRole role = WindowRole::normal;
  bool resizable = false;           // from its edges and corners
  std::optional<int> min_width;     // as configured, before fitting to a screen
  int corner_radius = 0;            // the page's rounded corners
  bool place_pending = false;       // keep it inside the work area once the WM placed it
  bool resize_cursor = false;       // the edge cursor is showing
};

// The window's own signals: close requests, focus, placement, its shape and
// its destruction, each handed to the page's owner.
void connect_window_signals(GtkPage& page);

// Resizing from the edges and corners the page draws to: presses and
// pointer moves near them on the page's view.
void connect_edge_signals(GtkPage& page);

}  // namespace corvella::platform
