// What the pages are told of the desktop's look: sizes, schemes, themes,
// accents, and the script that carries them.
#include "platform/gtk/desktop_look.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace corvella::platform {
namespace {

// Pixels are points × dpi / 72, with the dpi given in 1024ths as GTK's Xft setting stores it: 11
// pt at 120 * 1024 is 11 × 120 / 72 = 18.3333. Zero and negative values both count as 96.
TEST(DesktopLookTest, PointsBecomePixelsAtTheDesktopsTextScaling) {
  struct Case {
    double points;
    int xft_dpi;
    double pixels;
  };
  const Case cases[] = {
      {11, 96 * 1024, 14.6667},      // GNOME's Cantarell 11
      {10, 96 * 1024, 13.3333},      // KDE's Noto Sans 10
      {11, 0, 14.6667},              // no dpi set: 96
      {11, -1, 14.6667},             // GTK's "unset"
      {11, 120 * 1024, 18.3333},     // text scaling 1.25
      {10, 192 * 1024, 26.6667},     // text scaling 2
  };
  for (const auto& c : cases) {
    // The table rounds to four decimals, so the comparison needs a tolerance.
    EXPECT_NEAR(font_points_to_pixels(c.points, c.xft_dpi), c.pixels, 0.001) << c.points << "pt at " << c.xft_dpi;
  }
}

// Only 1 (dark) and 2 (light) give an answer. 0 and an unknown value such as 7 must stay empty,
// not turn into "light", or the caller could not tell that the portal has no preference.
TEST(DesktopLookTest, ThePortalsSchemeWinsOnlyWhenItPrefersOne) {
  EXPECT_EQ(portal_prefers_dark(1), std::optional<bool>(true));
  EXPECT_EQ(portal_prefers_dark(2), std::optional<bool>(false));
  EXPECT_EQ(portal_prefers_dark(0), std::nullopt);
  EXPECT_EQ(portal_prefers_dark(7), std::nullopt);
}

// The name counts only with a "-dark" ending in either case, so "Darkish" stays light. The asked
// variant makes plain "Adwaita" dark whatever its name says.
TEST(DesktopLookTest, DarkThemesAreKnownByNameOrByTheAskedVariant) {
  struct Case {
    const char* theme;
    bool prefer_dark;
    bool dark;
  };
  const Case cases[] = {
      {"Adwaita", false, false}, {"Adwaita-dark", false, true}, {"Breeze-Dark", false, true},
      {"Breeze", false, false},  {"Adwaita", true, true},       {"Darkish", false, false},
      {"", false, false},
  };
  for (const auto& c : cases) EXPECT_EQ(gtk_theme_is_dark(c.theme, c.prefer_dark), c.dark) << c.theme;
}

TEST(DesktopLookTest, AnAccentOutsideTheRangeIsNone) {
  // Channels are rounded, not cut off: 0.2078 × 255 = 52.99 becomes 53, hex 35, where truncation
  // would give 34.
  EXPECT_EQ(accent_hex(0.2078, 0.5176, 0.8941), std::optional<std::string>("#3584e4"));
  EXPECT_EQ(accent_hex(1, 1, 1), std::optional<std::string>("#ffffff"));
  EXPECT_EQ(accent_hex(-1, -1, -1), std::nullopt);  // the portal's "unset"
  // One channel out of range voids the whole colour; it is not clamped to 1.
  EXPECT_EQ(accent_hex(0.5, 2, 0.5), std::nullopt);
}

TEST(DesktopLookTest, TheScriptHandsThePageItsLookAsData) {
  DesktopLook look;
  look.decoration_layout = ":minimize,maximize,close";
  // The quote could end the string, the tag the script element, and U+2028 is a line separator.
  // The family must still parse back unchanged below.
  look.font_family = "Noto Sans\"</script>\u2028";
  look.font_pixels = 13.333333;
  look.dark = true;
  look.accent = "#3daee9";
  const std::string script = desktop_look_script(look);
  const std::string prefix = "window.__corvellaDesktop = ";
  ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
  // The JSON runs from the prefix to the first ";\n", so the assignment has to end that way for
  // both parses here.
  const auto end = script.find(";\n");
  const auto value = nlohmann::json::parse(script.substr(prefix.size(), end - prefix.size()));
  EXPECT_EQ(value["decorationLayout"], ":minimize,maximize,close");
  EXPECT_EQ(value["fontFamily"], look.font_family);
  // Sizes are sent with two decimals: 13.333333 arrives as 13.33.
  EXPECT_DOUBLE_EQ(value["fontPixels"].get<double>(), 13.33);
  EXPECT_EQ(value["colorScheme"], "dark");
  EXPECT_EQ(value["accent"], "#3daee9");
  EXPECT_EQ(value["composited"], true);
  // Only ASCII reaches the script: no line separator can end the statement early.
  for (unsigned char c : script) EXPECT_LT(c, 0x80);
  EXPECT_NE(script.find("dispatchEvent(new Event('corvella-desktop-look'))"), std::string::npos);
  look.accent.reset();
  look.dark = false;
  const std::string light = desktop_look_script(look);
  const auto light_value = nlohmann::json::parse(light.substr(prefix.size(), light.find(";\n") - prefix.size()));
  // The parsed value is const, so operator[] needs the key to exist: a missing accent is sent as
  // null, not left out.
  EXPECT_TRUE(light_value["accent"].is_null());
  EXPECT_EQ(light_value["colorScheme"], "light");
}

}  // namespace
}  // namespace corvella::platform
