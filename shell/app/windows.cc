#include "shell/app/windows.h"

#include "shell/app/diagnostics.h"

namespace corvella {

const std::array<platform::WindowSpec, 4>& window_table() {
  static const std::array<platform::WindowSpec, 4> table{{
      {.label = "main", .page = "/index.html", .title = "Corvella", .width = 900, .height = 650,
       .min_width = 860, .resizable = true, .always_on_top = false, .skip_taskbar = false, .corner_radius = 26},
      {.label = "popover", .page = "/index.html", .title = "Corvella", .width = 360, .height = 420,
       .min_width = std::nullopt, .resizable = false, .always_on_top = false, .skip_taskbar = false,
       .corner_radius = 16},
      {.label = "settings", .page = "/settings.html", .title = "Settings", .width = 450, .height = 300,
       .min_width = std::nullopt, .resizable = false, .always_on_top = false, .skip_taskbar = false,
       .corner_radius = 26},
      {.label = "spotlight", .page = "/spotlight.html", .title = "Prompt Search", .width = 680, .height = 420,
       .min_width = std::nullopt, .resizable = false, .always_on_top = true, .skip_taskbar = true,
       .corner_radius = 16},
  }};
  return table;
}

void create_windows(platform::Platform& platform) {
  for (const auto& definition : window_table()) {
    if (auto status = platform.create_window(definition); !status) {
      log_line("Failed to create the window '" + definition.label + "': " + status.error().message);
    }
  }
}

}  // namespace corvella
