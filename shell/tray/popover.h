// The popover under the tray icon: placement and the icon's click handling.
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "shell/panel/spotlight.h"

namespace corvella {

// Physical pixels kept free at the display's left, right and bottom edges.
inline constexpr int kPopoverMargin = 16;

// What the popover is placed under: the icon's rectangle, else the click
// point as an empty rectangle (a StatusNotifier host tells only that).
std::optional<platform::Rect> popover_anchor(const platform::TrayEvent& event);

// Top-left corner under the icon on the display holding the icon's corner
// (else the primary, else none), kept inside by the margin.
Point popover_position(const std::optional<platform::Rect>& icon, const std::vector<platform::Display>& displays,
                       const std::optional<platform::Display>& primary);

// Left-button releases on the icon open or close the popover. A click that
// arrives while the popover is losing focus closes it and never reopens it:
// the popover counts as open when it is visible, when it was visible at the
// matching press, or when it hid itself within kFocusLossGrace before (a hide
// a click asked for does not count as hiding itself).
class PopoverControl {
 public:
  explicit PopoverControl(platform::Platform& platform) : platform_(platform) {}

  void handle_tray_event(const platform::TrayEvent& event);
  // Losing the focus hides the popover, which then counts as having hidden
  // itself.
  void focus_changed(bool focused);
  // The popover hid itself on losing the focus (also the page's report).
  void notify_hidden();

 private:
  platform::Platform& platform_;
  bool open_at_press_ = false;
  std::optional<std::chrono::steady_clock::time_point> hidden_by_page_at_;
  // A click hid the popover; the page's report of losing the focus follows.
  bool hidden_by_click_ = false;
};

}  // namespace corvella
