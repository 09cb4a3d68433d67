/*
 * Activates other programs' windows and sends them key presses through Xlib, on connections opened
 * by display name and kept apart from GDK's. Errors on those connections land in last_error, which
 * callers clear before a request and read after a round trip. That depends on
 * install_error_handler() having run, as Xlib's default handler ends the process.
 * open_paste_keys() picks the keystroke from the focused window's class, the user's rules before
 * the built-in table, and returns an object that presses and releases it.
 */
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
#include <optional>
#include <vector>

namespace corvella::platform::x11 {

namespace {

using XErrorHandlerFn = int (*)(::Display*, XErrorEvent*);

std::atomic<::Display*> gdk_display{nullptr};
XErrorHandlerFn gdk_handler = nullptr;
// The last error on this thread's private connection (0: none).
thread_local int last_error = 0;

// Xlib calls this on the thread that reads the error, so a variable per thread is enough to match
// an error to its request. GDK's errors go on to the handler that was there before.
int on_x_error(::Display* display, XErrorEvent* error) {
  if (display == gdk_display.load() && gdk_handler) return gdk_handler(display, error);
  last_error = error->error_code;
  return 0;
}

// Window classes (lower case, name or class part) whose paste keystroke is
// not Ctrl+V. Terminals send a control character for Ctrl+V; xterm and its
// kind paste the PRIMARY selection with Shift+Insert and know no clipboard key.
struct ClassKeystroke {
  // Must be written in lower case: only the window's side is lowered before the comparison.
  std::string_view window_class;
  PasteKeystroke keystroke;
};
constexpr auto kShift = PasteKeystroke::control_shift_v;
constexpr auto kInsert = PasteKeystroke::shift_insert;
// The count must follow the list: too small does not compile, too large leaves entries with an
// empty class at the end.
constexpr std::array<ClassKeystroke, 30> kPasteTable = {{
    {"gnome-terminal", kShift}, {"gnome-terminal-server", kShift}, {"konsole", kShift},
    {"xfce4-terminal", kShift}, {"tilix", kShift}, {"terminator", kShift}, {"alacritty", kShift},
    {"kitty", kShift}, {"st", kShift}, {"st-256color", kShift}, {"stterm", kShift}, {"lxterminal", kShift},
    {"mate-terminal", kShift}, {"qterminal", kShift}, {"terminology", kShift}, {"guake", kShift},
    {"tilda", kShift}, {"sakura", kShift}, {"wezterm", kShift}, {"org.wezfurlong.wezterm", kShift},
    {"kgx", kShift},
    {"xterm", kInsert}, {"uxterm", kInsert}, {"rxvt", kInsert}, {"urxvt", kInsert},
    {"rxvt-unicode", kInsert}, {"aterm", kInsert}, {"eterm", kInsert}, {"mrxvt", kInsert},
    {"mlterm", kInsert},
}};

struct Connection {
  ::Display* display = nullptr;
  // An empty name becomes null, which makes Xlib use the DISPLAY variable.
  explicit Connection(const std::string& name) : display(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {}
  ~Connection() {
    if (display) XCloseDisplay(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
};

std::string lower(std::string_view text) {
  std::string out(text);
  // tolower is undefined for negative values, so each byte passes as unsigned char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The keystroke for one name or class part: the user's rules first.
std::optional<PasteKeystroke> keystroke_for(std::string_view part, const std::vector<PasteRule>& rules) {
  const std::string name = lower(part);
  // Leaving here also means that a rule with an empty class matches nothing.
  if (name.empty()) return std::nullopt;
  for (const auto& rule : rules) {
    if (lower(rule.window_class) == name) return rule.keystroke;
  }
  return table_keystroke(name);
}

// The focused top-level's WM_CLASS, walking up from the focus window.
PasteKeystroke focused_window_keystroke(::Display* display, const std::vector<PasteRule>& rules) {
  Window window = 0;
  int revert = 0;
  XGetInputFocus(display, &window, &revert);
  // None is 0 and PointerRoot is 1, so neither is taken for a window.
  for (int depth = 0; window > PointerRoot && depth < 32; ++depth) {  // 32: deeper trees do not occur
    XClassHint hint{};
    last_error = 0;
    // A window without WM_CLASS sends the search on to its parent. This happens when the focus is
    // on an inner child of the top-level window.
    if (XGetClassHint(display, window, &hint) && last_error == 0) {
      // The class part (for example "XTerm") decides before the instance name.
      std::optional<PasteKeystroke> found = keystroke_for(hint.res_class ? hint.res_class : "", rules);
      if (!found) found = keystroke_for(hint.res_name ? hint.res_name : "", rules);
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      // The first window with a class settles it: one that neither the rules nor the table know
      // gets Ctrl+V, and its parents are not asked.
      return found.value_or(PasteKeystroke::control_v);
    }
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count) || last_error != 0) break;
    if (children) XFree(children);
    // The window just examined was a child of the root, so nothing is left above it but the root.
    if (parent == root) break;
    window = parent;
  }
  return PasteKeystroke::control_v;
}

// Owns the connection and closes it. For control_shift_v, down() presses Control, Shift, v and
// up() releases v, Shift, Control, so the modifiers are held for as long as the key is.
class XTestPasteKeys final : public PasteKeys {
 public:
  XTestPasteKeys(::Display* display, PasteKeystroke keystroke) : display_(display), keystroke_(keystroke) {
    if (keystroke != PasteKeystroke::shift_insert) modifiers_.push_back(XKeysymToKeycode(display, XK_Control_L));
    if (keystroke != PasteKeystroke::control_v) modifiers_.push_back(XKeysymToKeycode(display, XK_Shift_L));
    key_ = XKeysymToKeycode(display, keystroke == PasteKeystroke::shift_insert ? XK_Insert : XK_v);
  }
  ~XTestPasteKeys() override { XCloseDisplay(display_); }

  PasteKeystroke keystroke() const override { return keystroke_; }
  void down() override {
    for (KeyCode modifier : modifiers_) XTestFakeKeyEvent(display_, modifier, True, CurrentTime);
    XTestFakeKeyEvent(display_, key_, True, CurrentTime);
    // Sends the presses without waiting; otherwise they could sit in Xlib's buffer until up().
    XFlush(display_);
  }
  void up() override {
    XTestFakeKeyEvent(display_, key_, False, CurrentTime);
    for (auto it = modifiers_.rbegin(); it != modifiers_.rend(); ++it) XTestFakeKeyEvent(display_, *it, False, CurrentTime);
    // Waits until the server has handled the releases, so they are not still queued when the
    // connection closes.
    XSync(display_, False);
  }

 private:
  ::Display* display_;
  PasteKeystroke keystroke_;
  std::vector<KeyCode> modifiers_;
  KeyCode key_ = 0;
};

}  // namespace
// The handler is one for the whole process, so this must come after GDK has set its own. On a
// second call the previous handler is on_x_error itself; storing that would make it call itself
// without end.
void install_error_handler(void* gdk_xdisplay) {
  gdk_display.store(static_cast<::Display*>(gdk_xdisplay));
  XErrorHandlerFn previous = XSetErrorHandler(on_x_error);
  if (previous != on_x_error) gdk_handler = previous;
}

// Whole names only, in any case: XTerm finds xterm, but xterm-dev finds nothing.
std::optional<PasteKeystroke> table_keystroke(std::string_view window_class) {
  const std::string name = lower(window_class);
  for (const auto& entry : kPasteTable) {
    if (entry.window_class == name) return entry.keystroke;
  }
  return std::nullopt;
}

Activation activate_window(const std::string& display_name, const std::string& window_id) {
  char* end = nullptr;
  // Base 0 takes both notations: 0x3a00007 and 60817415 are the same window. Trailing characters,
  // as in 12abc, make the id invalid, and 0 is no window.
  const unsigned long id = std::strtoul(window_id.c_str(), &end, 0);
  if (window_id.empty() || !end || *end != '\0' || id == 0) return Activation::not_found;
  Connection connection(display_name);
  ::Display* display = connection.display;
  if (!display) return Activation::refused;
  const Window window = id;
  last_error = 0;
  XWindowAttributes attributes{};
  // This call waits for the server's reply, so the error for a window that is gone is already in
  // last_error.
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
  // Window managers listen on the root window, so the message goes there with these masks and
  // names its target inside.
  XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XRaiseWindow(display, window);
  // Focusing an unmapped window is an error; the window manager maps it.
  if (attributes.map_state == IsViewable) XSetInputFocus(display, window, RevertToParent, CurrentTime);
  // Brings in the errors of the requests above before last_error is read. Activated means that the
  // server raised none, not that the window manager complied.
  XSync(display, False);
  return last_error == 0 ? Activation::activated : Activation::refused;
}

// The keystroke is chosen once, from the window focused now; a later change of focus does not
// alter it. Null means no display or no XTEST extension. From the last line on, the returned
// object owns the connection.
std::unique_ptr<PasteKeys> open_paste_keys(const std::string& display_name, const std::vector<PasteRule>& rules) {
  ::Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (!display) return nullptr;
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    XCloseDisplay(display);
    return nullptr;
  }
  return std::make_unique<XTestPasteKeys>(display, focused_window_keystroke(display, rules));
}

// Xlib defines Status as a macro for int: the result type is spelled out here.
Result<void> press_left_arrow(const std::string& display_name, int count) {
  if (count <= 0) return {};
  Connection connection(display_name);
  ::Display* display = connection.display;
  if (!display) return Error{"cannot move the caret: no connection to the X display"};
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) {
    return Error{"cannot move the caret: the X server offers no XTEST extension"};
  }
  // Key codes depend on the keyboard map, and 0 means that no key gives this symbol.
  const KeyCode left = XKeysymToKeycode(display, XK_Left);
  if (left == 0) return Error{"cannot move the caret: the keyboard map has no Left arrow key"};
  // Flushed in batches: a long tail must not fill the connection's buffer in one go.
  constexpr int kBatch = 64;
  // For a count of 150, flushes come after 64 and 128 presses, and the XSync below sends the other
  // 22.
  for (int i = 0; i < count; ++i) {
    XTestFakeKeyEvent(display, left, True, CurrentTime);
    XTestFakeKeyEvent(display, left, False, CurrentTime);
    if ((i + 1) % kBatch == 0) XFlush(display);
  }
  XSync(display, False);
  return {};
}

}  // namespace corvella::platform::x11
