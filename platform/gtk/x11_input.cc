#include "platform/gtk/x11_input.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>

namespace corvella::platform::x11 {

namespace {

using XErrorHandlerFn = int (*)(::Display*, XErrorEvent*);

std::atomic<::Display*> gdk_display{nullptr};
XErrorHandlerFn gdk_handler = nullptr;
// The last error on this thread's private connection (0: none).
thread_local int last_error = 0;

int on_x_error(::Display* display, XErrorEvent* error) {
  if (display == gdk_display.load() && gdk_handler) return gdk_handler(display, error);
  last_error = error->error_code;
  return 0;
}

// Window classes (lower case, name or class) of terminals whose paste key
// is Ctrl+Shift+V; Ctrl+V there sends a control character instead.
constexpr std::array<std::string_view, 20> kShiftPasteClasses = {
    "gnome-terminal", "gnome-terminal-server", "konsole",   "xfce4-terminal", "tilix",
    "terminator",     "alacritty",             "kitty",     "st",             "st-256color",
    "lxterminal",     "mate-terminal",         "qterminal", "terminology",    "guake",
    "tilda",          "sakura",                "wezterm",   "org.wezfurlong.wezterm", "kgx",
};

struct Connection {
  ::Display* display = nullptr;
  explicit Connection(const std::string& name) : display(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {}
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The focused top-level's WM_CLASS, walking up from the focus window.
bool focused_window_is_shift_paste(::Display* display) {
  Window window = 0;
  int revert = 0;
  XGetInputFocus(display, &window, &revert);
  for (int depth = 0; window > PointerRoot && depth < 32; ++depth) {  // 32: deeper trees do not occur
    XClassHint hint{};
    last_error = 0;
    if (XGetClassHint(display, window, &hint) && last_error == 0) {
      const bool shift = pastes_with_shift(hint.res_name ? hint.res_name : "") ||
                         pastes_with_shift(hint.res_class ? hint.res_class : "");
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      return shift;
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count) || last_error != 0) return false;
    if (children) XFree(children);
    if (parent == root) return false;
    window = parent;
  }
  return false;
}

class XTestPasteKeys final : public PasteKeys {
 public:
  XTestPasteKeys(::Display* display, bool with_shift) : display_(display) {
    control_ = XKeysymToKeycode(display, XK_Control_L);
    shift_ = with_shift ? XKeysymToKeycode(display, XK_Shift_L) : 0;
    v_ = XKeysymToKeycode(display, XK_v);
  }
  ~XTestPasteKeys() override { XCloseDisplay(display_); }

  void down() override {
    XTestFakeKeyEvent(display_, control_, True, CurrentTime);
    if (shift_) XTestFakeKeyEvent(display_, shift_, True, CurrentTime);
    XTestFakeKeyEvent(display_, v_, True, CurrentTime);
    XFlush(display_);
  }
  void up() override {
    XTestFakeKeyEvent(display_, v_, False, CurrentTime);
    if (shift_) XTestFakeKeyEvent(display_, shift_, False, CurrentTime);
    XTestFakeKeyEvent(display_, control_, False, CurrentTime);
    XSync(display_, False);
  }

 private:
  ::Display* display_;
  KeyCode control_ = 0, shift_ = 0, v_ = 0;
};

}  // namespace

void install_error_handler(void* gdk_xdisplay) {
  gdk_display.store(static_cast<::Display*>(gdk_xdisplay));
  XErrorHandlerFn previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) gdk_handler = previous;
}

bool pastes_with_shift(std::string_view window_class) {
  const std::string name = lower(window_class);
  return std::find(kShiftPasteClasses.begin(), kShiftPasteClasses.end(), name) != kShiftPasteClasses.end();
}

Activation activate_window(const std::string& display_name, const std::string& window_id) {
  char* end = nullptr;
  const unsigned long id = std::strtoul(window_id.c_str(), &end, 0);
  if (window_id.empty() || !end || *end != '\0' || id == 0) return Activation::not_found;
  Connection connection(display_name);
  ::Display* display = connection.display;
  if (!display) return Activation::refused;
  const Window window = id;
  last_error = 0;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || last_error != 0) return Activation::not_found;

  // Source 2 (a pager): window managers honour it as the user's own request.
  constexpr long kSourcePager = 2;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourcePager;
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XRaiseWindow(display, window);
  // Focusing an unmapped window is an error; the window manager maps it.
  if (attributes.map_state == IsViewable) XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  return last_error == 0 ? Activation::activated : Activation::refused;
}

std::unique_ptr<PasteKeys> open_paste_keys(const std::string& display_name) {
  ::Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (!display) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XTestPasteKeys>(display, focused_window_is_shift_paste(display));
}

}  // namespace corvella::platform::x11
