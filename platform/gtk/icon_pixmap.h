// The tray image as StatusNotifierItem pixmaps: ARGB32 in network byte order
// (A, R, G, B per pixel), at the sizes panels draw. No D-Bus types here.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace corvella::platform {

struct IconPixmap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> argb;  // width * height * 4 bytes, not premultiplied
};

// Sizes (the longer side, in pixels) panels commonly draw, 2x included.
inline constexpr int kIconPixmapSizes[] = {16, 22, 24, 32, 48, 64, 128};

// The RGBA image (not premultiplied) as one pixmap per size, each scaled
// down by area averaging so its longer side is that size; a size the image
// does not exceed gives the image itself, once. Empty for an image whose
// bytes do not match its size.
std::vector<IconPixmap> icon_pixmaps(int width, int height, const std::vector<std::uint8_t>& rgba,
                                     std::span<const int> sizes = kIconPixmapSizes);

}  // namespace corvella::platform
