// The built UI pages, compiled into the executable, as served to the windows.
#pragma once

#include <span>
#include <string_view>

namespace corvella::ui {

struct Asset {
  std::string_view path;       // as requested from the page's origin, e.g. "/index.html"
  std::string_view mime_type;  // Content-Type to serve it with
  std::span<const unsigned char> bytes;
};

// The asset at exactly this path (no query, no "/" to "/index.html" mapping),
// or nullptr when the UI has no such file.
[[nodiscard]] const Asset* find_asset(std::string_view path);

// Every asset, ordered by path.
[[nodiscard]] std::span<const Asset> all_assets();

}  // namespace corvella::ui
