// The clipboard, links, and reaching the window the user came from: what it
// is, whether keystrokes can be posted to it, and bringing it back.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

#include <cstdio>

#include "platform/gtk/gtk_platform.h"
#include "platform/gtk/x11_input.h"

namespace corvella::platform {

Status GtkPlatform::write_clipboard_text(const std::string& text) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) return Error{"the clipboard is not available"};
  gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
  // Hand the text to a clipboard manager, if one runs, so it outlives us.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

void GtkPlatform::read_clipboard_text(std::function<void(std::optional<std::string>)> done) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!clipboard) {
    post_to_main([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  // Asked without a nested loop: GTK answers from the main loop when the
  // owner has (or after its own time-out, with nothing).
  using Done = std::function<void(std::optional<std::string>)>;
  gtk_clipboard_request_text(
      clipboard,
      [](GtkClipboard*, const gchar* text, gpointer data) {
        std::unique_ptr<Done> callback(static_cast<Done*>(data));
        (*callback)(text ? std::optional<std::string>(text) : std::nullopt);
      },
      new Done(std::move(done)));
}

Status GtkPlatform::write_primary_text(const std::string& text) {
  GtkClipboard* primary = gtk_clipboard_get(GDK_SELECTION_PRIMARY);
  if (!primary) return Error{"the PRIMARY selection is not available"};
  gtk_clipboard_set_text(primary, text.data(), static_cast<gint>(text.size()));
  return {};
}

Status GtkPlatform::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!gtk_show_uri_on_window(nullptr, url.c_str(), GDK_CURRENT_TIME, &error)) {
    std::string message = "cannot open " + url + ": " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return Error{message};
  }
  return {};
}

std::string GtkPlatform::frontmost_window() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return {};
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  Atom active = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(display);
  int read = XGetWindowProperty(xdisplay, DefaultRootWindow(xdisplay), active, 0, 1, False, XA_WINDOW, &type,
                                &format, &count, &after, &data);
  const int error = gdk_x11_display_error_trap_pop(display);
  std::string id;
  if (read == Success && error == 0 && data && type == XA_WINDOW && format == 32 && count == 1) {
    const unsigned long window = *reinterpret_cast<unsigned long*>(data);
    if (window != 0) {
      char text[32];
      std::snprintf(text, sizeof text, "0x%lx", window);
      id = text;
    }
  }
  if (data) XFree(data);
  return id;
}

bool GtkPlatform::synthetic_input_available() {
  // XTEST on XWayland reaches X windows only; native ones need the portal.
  // Until its probe answers, assume it: the probe logs what it found, and a
  // paste without it copies and says so.
  if (wayland_session_) return portal_keyboard_ && portal_keyboard_->offered().value_or(true);
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return false;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  return XTestQueryExtension(GDK_DISPLAY_XDISPLAY(display), &event_base, &error_base, &major, &minor);
}

std::string GtkPlatform::synthetic_input_name() const {
  return wayland_session_ ? "the desktop portal's keyboard" : "XTEST";
}

Activation GtkPlatform::activate_window(const std::string& window_id) {
  return x11::activate_window(display_name_, window_id);
}

std::unique_ptr<PasteKeys> GtkPlatform::open_paste_keys(const std::vector<PasteRule>& rules) {
  if (wayland_session_) return open_portal_paste_keys();
  return x11::open_paste_keys(display_name_, rules);
}

Result<void> GtkPlatform::press_left_arrow(int count) {
  if (wayland_session_) return press_portal_left_arrow(count);
  return x11::press_left_arrow(display_name_, count);
}

}  // namespace corvella::platform
