// The tray icon's artwork, drawn at start: a white four-pointed sparkle above
// a fan of curved pages, edged in near-black so it shows on light panels as
// well as dark ones, on a transparent background.
#pragma once

#include <cstdint>
#include <vector>

namespace corvella {

inline constexpr int kTrayImageWidth = 426;
inline constexpr int kTrayImageHeight = 417;

// kTrayImageWidth * kTrayImageHeight RGBA pixels, row by row, not premultiplied.
std::vector<std::uint8_t> tray_image_rgba();

}  // namespace corvella
