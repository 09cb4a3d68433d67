// How the desktop wants applications to look (its window buttons, interface
// font, light or dark style and accent colour), as the pages are told it.
// No toolkit or bus types: the watcher (desktop_look_watcher.h) fills it in.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::platform {

struct DesktopLook {
  // GTK's gtk-decoration-layout: the window buttons left and right of the colon.
  std::string decoration_layout = "menu:close";
  std::string font_family = "sans-serif";
  double font_pixels = 13;  // CSS pixels, the desktop's text scaling included
  bool dark = false;
  std::optional<std::string> accent;  // "#rrggbb" where the desktop offers one
  // A compositor blends the windows' transparent corners and shadows; without
  // one the windows are cut to their outline, and anything half transparent
  // at their edge would show dark.
  bool composited = true;

  bool operator==(const DesktopLook&) const = default;
};

// A font size in points as CSS pixels at GTK's gtk-xft-dpi (1024ths of a dot
// per inch; 0 or less: the default 96, where text scaling is 1).
double font_points_to_pixels(double points, int xft_dpi);

// The Settings portal's org.freedesktop.appearance color-scheme: 1 prefers
// dark, 2 prefers light, anything else (0, no preference) leaves it to the theme.
std::optional<bool> portal_prefers_dark(std::uint32_t color_scheme);

// Whether a GTK theme is a dark one: the application asked for its dark
// variant, or the theme is itself a dark one ("Adwaita-dark", "Breeze-Dark").
bool gtk_theme_is_dark(std::string_view theme_name, bool prefer_dark_variant);

// The portal's accent colour (red, green, blue from 0 to 1) as "#rrggbb";
// none when a part lies outside that range, as the portal says of an unset one.
std::optional<std::string> accent_hex(double red, double green, double blue);

// The script that hands a look to a page: it sets window.__corvellaDesktop
// and fires "corvella-desktop-look" on the window. Run at the start of every
// page load and again in each page when the desktop changes.
std::string desktop_look_script(const DesktopLook& look);

}  // namespace corvella::platform
