#include "shell/tray/tray_image.h"

#include <algorithm>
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

// The edge around the glyph, in image pixels: about one pixel once the image
// is scaled to a 22-pixel tray slot. It also fills the gaps between the pages,
// which then read as dark lines between white ones.
constexpr int kEdgeReach = 18;
// The edge's grey level: near-black, so it also stands apart from a black panel's glyph.
constexpr double kEdgeLevel = 24;

// Square dilation of a coverage map (two one-dimensional passes).
std::vector<double> dilated(const std::vector<double>& coverage, int width, int height, int reach) {
  std::vector<double> across(coverage.size()), out(coverage.size());
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double most = 0;
      for (int dx = std::max(0, x - reach); dx <= std::min(width - 1, x + reach); ++dx) {
        most = std::max(most, coverage[static_cast<std::size_t>(y) * width + dx]);
      }
      across[static_cast<std::size_t>(y) * width + x] = most;
    }
  }
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double most = 0;
      for (int dy = std::max(0, y - reach); dy <= std::min(height - 1, y + reach); ++dy) {
        most = std::max(most, across[static_cast<std::size_t>(dy) * width + x]);
      }
      out[static_cast<std::size_t>(y) * width + x] = most;
    }
  }
  return out;
}

}  // namespace

std::vector<std::uint8_t> draw_tray_image_rgba() {
  const std::size_t count = static_cast<std::size_t>(kTrayImageWidth) * kTrayImageHeight;
  std::vector<double> coverage(count);
  for (int py = 0; py < kTrayImageHeight; ++py) {
    for (int px = 0; px < kTrayImageWidth; ++px) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples, y = py + (sy + 0.5) / kSamples;
          if (in_sparkle(x, y) || in_pages(x, y)) ++covered;
        }
      }
      coverage[static_cast<std::size_t>(py) * kTrayImageWidth + px] = covered / double(kSamples * kSamples);
    }
  }
  const std::vector<double> edge = dilated(coverage, kTrayImageWidth, kTrayImageHeight, kEdgeReach);
  std::vector<std::uint8_t> pixels(count * 4);
  for (std::size_t i = 0; i < count; ++i) {
    // The white glyph over its dark edge.
    const double glyph = coverage[i];
    const double alpha = glyph + edge[i] * (1 - glyph);
    const double level = alpha > 0 ? (255 * glyph + kEdgeLevel * edge[i] * (1 - glyph)) / alpha : 0;
    std::uint8_t* p = &pixels[i * 4];
    p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(level));
    p[3] = static_cast<std::uint8_t>(std::lround(alpha * 255));
  }
  return pixels;
}

}  // namespace corvella
