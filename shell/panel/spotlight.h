// Showing and hiding the quick-search panel.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "platform/platform.h"
#include "shell/bridge/command_result.h"
#include "shell/bridge/events.h"

namespace corvella {

struct Point {
  int x = 0, y = 0;
};

// Centred horizontally, a third of the free height above it, for the panel's
// size in the window table; physical pixels, truncated toward zero.
Point panel_position(const platform::Display& display);

// A shortcut press or tray click this soon after the window lost the focus is
// the one that took it away: the window has hidden on that loss, and the press
// closes it rather than opening it again.
inline constexpr auto kFocusLossGrace = std::chrono::milliseconds(400);

// The global shortcut's press. Hidden: record the frontmost window, place,
// show, focus, announce. Visible: hide. Every failure inside is swallowed.
// The key grab takes the focus from the panel before the press arrives, and
// the panel hides on losing the focus; so a panel that lost the focus within
// kFocusLossGrace counts as open and the press leaves it hidden.
class SpotlightControl {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  SpotlightControl(platform::Platform& platform, Events& events, Clock clock = std::chrono::steady_clock::now)
      : platform_(platform), events_(events), clock_(std::move(clock)) {}

  void toggle();
  // The panel window gained or lost the focus; losing it hides the panel.
  void focus_changed(bool focused);

 private:
  platform::Platform& platform_;
  Events& events_;
  Clock clock_;
  std::optional<std::chrono::steady_clock::time_point> focus_lost_at_;
  // A press hid the panel; the report of its focus loss follows.
  bool hidden_by_press_ = false;
};

// The page's command: hides the panel when it exists; always null.
CommandResult hide_spotlight(platform::Platform& platform);

}  // namespace corvella
