#include "shell/tray_image.h"

#include <cmath>

namespace corvella {

namespace {

// Samples per pixel side; 4 x 4 gives smooth edges at menu-bar sizes.
constexpr int kSamples = 4;

// Sparkle: centre and reach of its points.
constexpr double kSparkleX = 213, kSparkleY = 118, kSparkleReach = 108;
// Pages: arcs around a centre below the image, each a band this thick,
// opening this far (radians) to either side of straight up.
constexpr double kFanX = 213, kFanY = 700;
constexpr double kPageRadii[] = {300, 345, 390};
constexpr double kPageThickness = 24;
constexpr double kFanHalfAngle = 0.52;

bool in_sparkle(double x, double y) {
  // A star with concave sides: sqrt(|dx|) + sqrt(|dy|) <= sqrt(reach).
  const double dx = std::abs(x - kSparkleX) / kSparkleReach;
  const double dy = std::abs(y - kSparkleY) / kSparkleReach;
  return std::sqrt(dx) + std::sqrt(dy) <= 1.0;
}

bool in_pages(double x, double y) {
  const double dx = x - kFanX, dy = kFanY - y;
  if (dy <= 0) return false;
  if (std::abs(std::atan2(dx, dy)) > kFanHalfAngle) return false;
  const double r = std::hypot(dx, dy);
  for (double inner : kPageRadii) {
    if (r >= inner && r <= inner + kPageThickness) return true;
  }
  return false;
}

}  // namespace

std::vector<std::uint8_t> tray_image_rgba() {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kTrayImageWidth) * kTrayImageHeight * 4);
  for (int py = 0; py < kTrayImageHeight; ++py) {
    for (int px = 0; px < kTrayImageWidth; ++px) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          if (in_sparkle(x, y) || in_pages(x, y)) ++covered;
        }
      }
      std::uint8_t* p = &pixels[(static_cast<std::size_t>(py) * kTrayImageWidth + px) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
    }
  }
  return pixels;
}

}  // namespace corvella
