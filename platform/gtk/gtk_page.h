// One window of the application: a GTK window holding the web view that
// shows its page, and what the backend remembers about it.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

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
  WebKitWebView* view = nullptr;    // owned by the window; made when first needed
  std::string uri;                  // the page the view shows
  std::optional<GdkRGBA> background;  // the view's, also before the view is made
  GtkPlatform* owner = nullptr;
  PointerPress last_press;
  WindowRole role = WindowRole::normal;
  bool resizable = false;           // from its edges and corners
  bool remember_place = false;      // reopens where it was left (WindowPlaces)
  bool place_restored = false;      // put back once, before it was first shown
  guint place_source = 0;           // keeps its place once it stops moving
  std::optional<int> min_width;     // as configured, before fitting to a screen
  int corner_radius = 0;            // the page's rounded corners
  bool place_pending = false;       // keep it inside the work area once the WM placed it
  bool resize_cursor = false;       // the edge cursor is showing
  bool page_loaded = false;         // its page has loaded once: it has something to draw
  bool show_pending = false;        // shown, but mapped only once the page has loaded
  bool focus_pending = false;       // focused while the show was pending
  bool active_since_shown = false;  // had the focus since it was last shown
  guint show_timeout = 0;           // maps the window anyway if the page is slow
  // When its web process ended and the page was loaded again, within the last minute.
  std::vector<std::chrono::steady_clock::time_point> reloads;
  guint reload_source = 0;          // loads the page again after its web process ended
  std::string reload_reason;        // why, for the log
};

// The window's own signals: close requests, focus, placement, its shape and
// its destruction, each handed to the page's owner.
void connect_window_signals(GtkPage& page);

// Resizing from the edges and corners the page draws to: presses and
// pointer moves near them on the page's view.
void connect_edge_signals(GtkPage& page);

}  // namespace corvella::platform
