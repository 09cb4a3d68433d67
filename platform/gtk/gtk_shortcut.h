// The global shortcut: a key combination grabbed on the X root window, its
// presses and releases handed to the shell (key repeats dropped).
#pragma once

#include <functional>

#include "platform/platform.h"

namespace corvella::platform {

class GlobalShortcut {
 public:
  GlobalShortcut() = default;
  ~GlobalShortcut();  // releases the grab and the event filter
  GlobalShortcut(const GlobalShortcut&) = delete;
  GlobalShortcut& operator=(const GlobalShortcut&) = delete;

  // Fails on a non-X11 display, for a key the keyboard lacks, or when
  // another client holds the combination. A later grab replaces this one
  // once it holds; a refused one leaves this one in place.
  [[nodiscard]] Status grab(const Shortcut& shortcut, std::function<void(KeyState)> handler);

  // Lets the combination go (another path delivers it now).
  void release();

  // A raw XEvent from the root window; true when it was the shortcut.
  bool handle_root_key(void* xevent);

 private:
  void ungrab();

  std::function<void(KeyState)> handler_;
  int keycode_ = 0;
  unsigned modifiers_ = 0;
  unsigned num_lock_ = 0;
  bool down_ = false;  // presses while down are key repeats
  bool filtering_ = false;
};

}  // namespace corvella::platform
