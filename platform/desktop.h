// The desktop backend chosen at configure time (CORVELLA_DESKTOP_BACKEND).
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.h"

namespace corvella::platform {

// One file the application serves to its pages.
struct PageResource {
  std::string_view mime_type;
  std::span<const unsigned char> bytes;
};

struct DesktopOptions {
  // Where web storage (local storage) lives; shared by every window.
  std::filesystem::path data_directory;
  std::filesystem::path cache_directory;
  // Answers the embedded file for a path such as "/index.html", or nothing.
  std::function<std::optional<PageResource>(std::string_view path)> resolve_page;
};

std::unique_ptr<Platform> make_desktop_platform(DesktopOptions options);

}  // namespace corvella::platform
