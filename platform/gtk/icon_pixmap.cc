/*
 * Turns one RGBA image into ARGB pixmaps, in the order of the requested sizes. icon_pixmaps()
 * checks the input and works out each target size; scaled() then averages the source down, while
 * reordered() only moves bytes, for sizes the image does not exceed. Neither helper checks its
 * input, so both rely on positive sides and a buffer of exactly width * height * 4 bytes.
 */
#include "platform/gtk/icon_pixmap.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

namespace corvella::platform {

namespace {

// The share of source cell i (from i to i + 1) that lies in [from, to).
double coverage(int i, double from, double to) {
  // The outer max makes the share of a cell outside the range 0, not negative. For the range 1.5
  // to 3, cell 1 gives 0.5 and cell 2 gives 1.
  return std::max(0.0, std::min(to, i + 1.0) - std::max(from, static_cast<double>(i)));
}

// Area averaging with colours weighted by their alpha, so transparent
// pixels lend no colour to the edge of the shape.
IconPixmap scaled(int width, int height, const std::vector<std::uint8_t>& rgba, int to_width, int to_height) {
  IconPixmap pixmap{to_width, to_height, std::vector<std::uint8_t>(static_cast<std::size_t>(to_width) * to_height * 4)};
  const double step_x = static_cast<double>(width) / to_width;
  const double step_y = static_cast<double>(height) / to_height;
  for (int ty = 0; ty < to_height; ++ty) {
    const double y0 = ty * step_y, y1 = (ty + 1) * step_y;
    for (int tx = 0; tx < to_width; ++tx) {
      const double x0 = tx * step_x, x1 = (tx + 1) * step_x;
      double area = 0, alpha = 0, red = 0, green = 0, blue = 0;
      // Rounds outwards to take in partly covered rows; min() keeps sy inside the image should
      // rounding push y1 just past height.
      for (int sy = static_cast<int>(y0); sy < std::min(height, static_cast<int>(std::ceil(y1))); ++sy) {
        const double wy = coverage(sy, y0, y1);
        for (int sx = static_cast<int>(x0); sx < std::min(width, static_cast<int>(std::ceil(x1))); ++sx) {
          const double w = wy * coverage(sx, x0, x1);
          const std::uint8_t* p = &rgba[(static_cast<std::size_t>(sy) * width + sx) * 4];
          const double a = w * p[3];
          area += w;
          alpha += a;
          red += a * p[0];
          green += a * p[1];
          blue += a * p[2];
        }
      }
      std::uint8_t* out = &pixmap.argb[(static_cast<std::size_t>(ty) * to_width + tx) * 4];
      const auto byte = [](double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); };
      out[0] = area > 0 ? byte(alpha / area) : 0;
      if (out[0] == 0) continue;  // fully transparent: colour left black
      // The sums carry alpha as a weight, so dividing by alpha, not area, gives the plain colour
      // back: one opaque red and one transparent pixel in equal parts give alpha 128 and red still
      // 255.
      out[1] = byte(red / alpha);
      out[2] = byte(green / alpha);
      out[3] = byte(blue / alpha);
    }
  }
  return pixmap;
}

IconPixmap reordered(int width, int height, const std::vector<std::uint8_t>& rgba) {
  IconPixmap pixmap{width, height, std::vector<std::uint8_t>(rgba.size())};
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    pixmap.argb[i] = rgba[i + 3];
    pixmap.argb[i + 1] = rgba[i];
    pixmap.argb[i + 2] = rgba[i + 1];
    pixmap.argb[i + 3] = rgba[i + 2];
  }
  return pixmap;
}

}  // namespace

std::vector<IconPixmap> icon_pixmaps(int width, int height, const std::vector<std::uint8_t>& rgba,
                                     std::span<const int> sizes) {
  std::vector<IconPixmap> pixmaps;
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4) return pixmaps;
  const int longer = std::max(width, height);
  bool original_given = false;
  for (int size : sizes) {
    if (size <= 0) continue;
    // With the default sizes a 20x20 image gives one 16x16 pixmap and, at 22, itself; the larger
    // sizes add nothing.
    if (size >= longer) {
      if (!std::exchange(original_given, true)) pixmaps.push_back(reordered(width, height, rgba));
      continue;
    }
    const auto shorter_side = [&](int side) {
      // At size 16 a 100x50 image gets 8 here; a 256x3 one gets 0.19, which rounds to 0 and is
      // raised to 1.
      return std::max(1, static_cast<int>(std::lround(static_cast<double>(side) * size / longer)));
    };
    const int to_width = width >= height ? size : shorter_side(width);
    const int to_height = height >= width ? size : shorter_side(height);
    pixmaps.push_back(scaled(width, height, rgba, to_width, to_height));
  }
  return pixmaps;
}

}  // namespace corvella::platform
