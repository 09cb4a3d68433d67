// Showing and hiding the quick-search panel.
#pragma once

#include "platform/platform.h"
#include "shell/command_table.h"
#include "shell/events.h"

namespace corvella {

// The panel's configured size in logical points.
inline constexpr int kPanelWidth = 680;
inline constexpr int kPanelHeight = 420;

struct Point {
  int x = 0, y = 0;
};

// Centred horizontally, a third of the free height above it; physical pixels,
// truncated toward zero.
Point panel_position(const platform::Display& display);

// Hidden: record the frontmost window, place, show, focus, announce.
// Visible: hide. Every failure inside is swallowed.
void toggle_spotlight(platform::Platform& platform, Events& events);

// The page's command: hides the panel when it exists; always null.
CommandResult hide_spotlight(platform::Platform& platform);

}  // namespace corvella
