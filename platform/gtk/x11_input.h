// The X11 side of reaching the app: EWMH activation, XTest keystrokes and the
// Xlib error handler. Worker-thread functions open their own connection.
#pragma once

#include <memory>
#include <optional>
#include <vector>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace corvella::platform::x11 {

// Installs the process's Xlib error handler: errors on our private
// connections are recorded for the calling thread; the rest go to GDK's.
// Call once, after GDK opened its display, on the main thread.
void install_error_handler(void* gdk_xdisplay);

// The built-in paste keystroke for a window class (either part of WM_CLASS,
// any case); nothing for a class the table does not list (Ctrl+V then).
std::optional<PasteKeystroke> table_keystroke(std::string_view window_class);

// All three: any thread, own connection to the named display.
Activation activate_window(const std::string& display_name, const std::string& window_id);
std::unique_ptr<PasteKeys> open_paste_keys(const std::string& display_name, const std::vector<PasteRule>& rules);
Status press_left_arrow(const std::string& display_name, int count);

}  // namespace corvella::platform::x11
