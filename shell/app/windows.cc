/*
 * Keeps the fixed descriptions of the windows in one table, and creates or destroys the windows by
 * walking it. Both directions go by the label, so a row takes part in each without code of its
 * own. A refused window does not stop the others, so callers cannot assume that every row has a
 * live window.
 */
#include "shell/app/windows.h"

#include <stdexcept>

#include "shell/app/diagnostics.h"

namespace corvella {

const std::array<platform::WindowSpec, 4>& window_table() {
  static const std::array<platform::WindowSpec, 4> table{{
      {.label = "main", .page = "/index.html", .title = "Corvella", .width = 900, .height = 650,
       .min_width = 860, .resizable = true, .always_on_top = false, .skip_taskbar = false, .corner_radius = 26,
       .remember_place = true},
      {.label = "popover", .page = "/index.html", .title = "Corvella", .width = 360, .height = 420,
       .min_width = std::nullopt, .resizable = false, .always_on_top = false, .skip_taskbar = false,
       .corner_radius = 16, .role = platform::WindowRole::floating},
      // The page fits the height to its content at the desktop's font size.
      {.label = "settings", .page = "/settings.html", .title = "Settings", .width = 480, .height = 480,
       .min_width = std::nullopt, .resizable = false, .always_on_top = false, .skip_taskbar = false,
       .corner_radius = 26},
      {.label = "spotlight", .page = "/spotlight.html", .title = "Prompt Search", .width = 680, .height = 420,
       .min_width = std::nullopt, .resizable = false, .always_on_top = true, .skip_taskbar = true,
       .corner_radius = 16, .role = platform::WindowRole::floating},
  }};
  return table;
}

// Answers a reference into the static table, so it stays valid after the call. A label with no row
// is a programming error and throws.
const platform::WindowSpec& window_spec(std::string_view label) {
  for (const auto& definition : window_table()) {
    if (definition.label == label) return definition;
  }
  throw std::logic_error("no window labelled '" + std::string(label) + "' in the window table");
}

void create_windows(platform::Platform& platform, std::string_view first) {
  auto create = [&](const platform::WindowSpec& definition) {
    if (auto status = platform.create_window(definition); !status) {
      log_line("Failed to create the window '" + definition.label + "': " + status.error().message);
    }
  };
  // The lookup throws on an unknown label before a window has been created. The loop below skips
  // this label, so the first window is not created twice.
  create(window_spec(first));
  for (const auto& definition : window_table()) {
    if (definition.label != first) create(definition);
  }
}

void destroy_windows(platform::Platform& platform) {
  for (const auto& definition : window_table()) {
    // A window the desktop refused at creation is not there to destroy.
    if (platform.has_window(definition.label)) platform.destroy_window(definition.label);
  }
}

}  // namespace corvella
