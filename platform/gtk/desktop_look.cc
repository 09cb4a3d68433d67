/*
 * Turns raw desktop values into what the pages are given. The small conversions bring font sizes,
 * colour schemes, theme names and accents into the form DesktopLook holds, and the last function
 * writes a whole look out as a script. They share no state and may be called in any order.
 */
#include "platform/gtk/desktop_look.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

namespace corvella::platform {

namespace {

constexpr double kDefaultDpi = 96;
constexpr double kPointsPerInch = 72;

}  // namespace

double font_points_to_pixels(double points, int xft_dpi) {
  // 98304 is 96 dpi, so 10 points come to 10 * 96 / 72 = 13.33 pixels.
  const double dpi = xft_dpi > 0 ? xft_dpi / 1024.0 : kDefaultDpi;
  return points * dpi / kPointsPerInch;
}

std::optional<bool> portal_prefers_dark(std::uint32_t color_scheme) {
  if (color_scheme == 1) return true;
  if (color_scheme == 2) return false;
  return std::nullopt;
}

bool gtk_theme_is_dark(std::string_view theme_name, bool prefer_dark_variant) {
  if (prefer_dark_variant) return true;
  std::string lower(theme_name);
  // The unsigned char matters: tolower is undefined for the negative values a plain char may give
  // for non-ASCII bytes.
  std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.ends_with("-dark") || lower.ends_with(":dark");
}

std::optional<std::string> accent_hex(double red, double green, double blue) {
  const auto in_range = [](double part) { return std::isfinite(part) && part >= 0 && part <= 1; };
  if (!in_range(red) || !in_range(green) || !in_range(blue)) return std::nullopt;
  // A part of 0.5 gives 127.5, rounded to 128 and printed as 80. The range check above keeps each
  // part to two digits, so text holds exactly "#", six digits and the closing zero.
  const auto byte = [](double part) { return static_cast<unsigned>(std::lround(part * 255)); };
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x", byte(red), byte(green), byte(blue));
  return std::string(text);
}

std::string desktop_look_script(const DesktopLook& look) {
  nlohmann::json value{
      {"decorationLayout", look.decoration_layout},
      {"fontFamily", look.font_family},
      {"fontPixels", std::round(look.font_pixels * 100) / 100},
      {"colorScheme", look.dark ? "dark" : "light"},
      {"accent", look.accent ? nlohmann::json(*look.accent) : nlohmann::json(nullptr)},
      {"composited", look.composited},
  };
  // JSON text is a script expression; the dump escapes what a script would not take.
  return "window.__corvellaDesktop = " + value.dump(-1, ' ', /*ensure_ascii=*/true) +
         ";\nwindow.dispatchEvent(new Event('corvella-desktop-look'));\n";
}

}  // namespace corvella::platform
