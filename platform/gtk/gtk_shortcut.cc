/*
 * Grabs one key combination on the X root window and turns its raw key events into pressed and
 * released calls. grab() resolves the key to a keycode, takes the combination under each lock
 * state and stores it in the members once the server has accepted it. From then on a GDK event
 * filter passes events to handle_root_key(), which compares them with those members. ungrab()
 * reads the same members, so they must still describe the old combination when it runs.
 */
#include "platform/gtk/gtk_shortcut.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
// Xlib defines Status as a macro; ours is a type.
#undef Status

#include <cctype>
#include <string>

namespace corvella::platform {

namespace {

GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  return static_cast<GlobalShortcut*>(data)->handle_root_key(xevent) ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

// Num Lock's modifier bit, wherever the keymap put it.
unsigned num_lock_mask(::Display* xdisplay) {
  unsigned num_lock = 0;
  if (XModifierKeymap* map = XGetModifierMapping(xdisplay)) {
    const KeyCode num_lock_code = XKeysymToKeycode(xdisplay, XK_Num_Lock);
    // Unused slots of the map hold 0, so a keyboard without Num Lock (code 0) must skip the search
    // or it would match one of them.
    for (int mod = 0; mod < 8 && num_lock_code; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        // The map is 8 rows of max_keypermod keycodes: with 4 per row, a match in slot 17 is row
        // 4, giving 1 << 4 = 16 (Mod2Mask).
        if (map->modifiermap[mod * map->max_keypermod + k] == num_lock_code) num_lock = 1u << mod;
      }
    }
    XFreeModifiermap(map);
  }
  return num_lock;
}

// The combination with and without Caps Lock and Num Lock, which must not
// change what it does.
void for_each_lock_state(unsigned num_lock, const std::function<void(unsigned)>& each) {
  // X matches a grab's modifiers exactly, so each lock state needs its own. Super (64) with Num
  // Lock on 16 gives 64, 66, 80 and 82.
  for (unsigned extra : {0u, static_cast<unsigned>(LockMask), num_lock, LockMask | num_lock}) each(extra);
}

std::string describe(const Shortcut& shortcut) {
  return std::string(shortcut.super ? "Super+" : "") + (shortcut.control ? "Ctrl+" : "") + (shortcut.alt ? "Alt+" : "") +
         (shortcut.shift ? "Shift+" : "") + static_cast<char>(std::toupper(static_cast<unsigned char>(shortcut.key)));
}

}  // namespace

GlobalShortcut::~GlobalShortcut() {
  if (filtering_) gdk_window_remove_filter(nullptr, on_root_event, this);
  if (keycode_ != 0) ungrab();
}

void GlobalShortcut::ungrab() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return;
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(xdisplay);
  gdk_x11_display_error_trap_push(display);
  // Uses the Num Lock bit saved by grab(), as the keymap may have changed since.
  for_each_lock_state(num_lock_, [&](unsigned extra) { XUngrabKey(xdisplay, keycode_, modifiers_ | extra, root); });
  gdk_x11_display_error_trap_pop_ignored(display);
}

// The filter stays installed: X keycodes start at 8, so a keycode_ of 0 matches no event.
void GlobalShortcut::release() {
  if (keycode_ != 0) ungrab();
  keycode_ = 0;
  down_ = false;
}

Status GlobalShortcut::grab(const Shortcut& shortcut, std::function<void(KeyState)> handler) {
  GdkDisplay* display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display)) return Error{describe(shortcut) + " cannot be grabbed: global shortcuts need an X11 display"};
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(xdisplay);
  const KeySym keysym = XStringToKeysym(std::string(1, shortcut.key).c_str());
  const int keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(xdisplay, keysym);
  if (keycode == 0) return Error{describe(shortcut) + " cannot be grabbed: the key '" + shortcut.key + "' is not on this keyboard"};
  const unsigned modifiers = (shortcut.super ? Mod4Mask : 0) | (shortcut.alt ? Mod1Mask : 0) |
                             (shortcut.control ? ControlMask : 0) | (shortcut.shift ? ShiftMask : 0);
  const unsigned num_lock = num_lock_mask(xdisplay);
  gdk_x11_display_error_trap_push(display);
  for_each_lock_state(num_lock, [&](unsigned extra) {
    XGrabKey(xdisplay, keycode, modifiers | extra, root, False, GrabModeAsync, GrabModeAsync);
  });
  // The pop waits for the server, so a refusal of any of the grabs is known here.
  const int error = gdk_x11_display_error_trap_pop(display);
  if (error != 0) {
    gdk_x11_display_error_trap_push(display);
    // Some lock states may have been granted before one was refused; none may stay behind.
    for_each_lock_state(num_lock, [&](unsigned extra) { XUngrabKey(xdisplay, keycode, modifiers | extra, root); });
    gdk_x11_display_error_trap_pop_ignored(display);
    return Error{describe(shortcut) + " is held by another application"};
  }
  // Held keys then repeat as presses alone, which handle_root_key drops.
  XkbSetDetectableAutoRepeat(xdisplay, True, nullptr);
  // The new combination holds: the old one goes (unless it is the same one,
  // which the grab above has just renewed).
  if (keycode_ != 0 && (keycode_ != keycode || modifiers_ != modifiers)) ungrab();
  down_ = false;
  keycode_ = keycode;
  modifiers_ = modifiers;
  num_lock_ = num_lock;
  handler_ = std::move(handler);
  if (!filtering_) gdk_window_add_filter(nullptr, on_root_event, this);
  filtering_ = true;
  return {};
}

bool GlobalShortcut::handle_root_key(void* raw) {
  auto* event = static_cast<XEvent*>(raw);
  if (event->type != KeyPress && event->type != KeyRelease) return false;
  if (static_cast<int>(event->xkey.keycode) != keycode_) return false;
  const bool press = event->type == KeyPress;
  // Lock bits are left out: state 82 (Super, Caps Lock, Num Lock on 16) reduces to 64.
  constexpr unsigned kRelevant = Mod4Mask | Mod1Mask | ControlMask | ShiftMask;
  // The modifiers may go up before the key: its release ends the press anyway.
  if (press && (event->xkey.state & kRelevant) != modifiers_) return false;
  // A release whose press was not taken as the shortcut goes on to GDK.
  if (!press && !down_) return false;
  if (press == down_) return true;  // a key repeat
  // Set before the handler runs, so a release() called from it keeps its reset.
  down_ = press;
  if (handler_) handler_(press ? KeyState::pressed : KeyState::released);
  return true;
}

}  // namespace corvella::platform
