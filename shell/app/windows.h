// The application's four windows, created hidden at start, destroyed only
// when the library turns out to be damaged.
#pragma once

#include <array>
#include <string_view>

#include "platform/platform.h"

namespace corvella {

inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kPopoverWindow = "popover";
inline constexpr std::string_view kSettingsWindow = "settings";
inline constexpr std::string_view kSpotlightWindow = "spotlight";

// In creation order. The one place a window's size is set: placement reads it here.
const std::array<platform::WindowSpec, 4>& window_table();

// The row of the table with this label (one of the four above).
const platform::WindowSpec& window_spec(std::string_view label);

// Creates every window of the table, hidden, `first` before the others (the
// desktop may make the first window's page ready before the rest). A window
// the desktop refuses is reported on standard error and left out; the others
// still come.
void create_windows(platform::Platform& platform, std::string_view first = kMainWindow);

// Destroys every window of the table that exists, shown or waiting to be.
void destroy_windows(platform::Platform& platform);

}  // namespace corvella
