// The tray icon's artwork: a white four-pointed sparkle above
// a fan of curved pages, edged in near-black so it shows on light panels as
// well as dark ones, on a transparent background.
#pragma once

#include <cstdint>
#include <vector>

namespace corvella {

inline constexpr int kTrayImageWidth = 426;
inline constexpr int kTrayImageHeight = 417;

// kTrayImageWidth * kTrayImageHeight RGBA pixels, row by row, not premultiplied.
// Drawn when the program is built (the drawing costs a start hundreds of
// milliseconds of the main thread); the same pixels as draw_tray_image_rgba().
std::vector<std::uint8_t> tray_image_rgba();

// Draws the artwork: what the build embeds.
std::vector<std::uint8_t> draw_tray_image_rgba();

}  // namespace corvella
