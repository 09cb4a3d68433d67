// The desktop backend chosen at configure time (CORVELLA_DESKTOP_BACKEND).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace corvella::platform {

// One file the application serves to its pages.
struct PageResource {
  std::string_view mime_type;
  std::span<const unsigned char> bytes;
};

struct DesktopOptions {
  // Web storage (local storage, shared by every window) and the web cache
  // live in <user's data or cache folder>/<folder_name>, the user's folders
  // as this environment names them. Both follow HOME like the configuration
  // folder, which start-up has required by the time a window loads.
  Environment environment;
  std::string folder_name;
  // Answers the embedded file for a path such as "/index.html", or nothing.
  std::function<std::optional<PageResource>(std::string_view path)> resolve_page;
  // Where log lines go while no run() has its hooks installed (an end signal
  // at a start-up dialog, before the loop or after it).
  std::function<void(const std::string& line)> diagnostic;
};

std::unique_ptr<Platform> make_desktop_platform(DesktopOptions options);

}  // namespace corvella::platform
