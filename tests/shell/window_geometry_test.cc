// Fitting windows to a monitor's work area and the rounded outline that
// stands in for a compositor's transparency.
#include <gtest/gtest.h>

#include "platform/window_geometry.h"

namespace corvella::platform {

// For the expectations (found by argument-dependent lookup).
bool operator==(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const Rect& r, std::ostream* out) { *out << r.width << "x" << r.height << "+" << r.x << "+" << r.y; }

namespace {

TEST(FitInside, ShrinksToTheWorkAreaAndMovesInside) {
  struct Case {
    Rect window, area, fitted;
  };
  const Case cases[] = {
      // The welcome size on a 1366 x 768 screen: as tall as the screen, at its top.
      {{233, 100, 900, 960}, {0, 0, 1366, 768}, {233, 0, 900, 768}},
      // A panel at the top takes 32 pixels.
      {{100, 0, 900, 960}, {0, 32, 1366, 736}, {100, 32, 900, 736}},
      // Fits already: untouched.
      {{10, 20, 900, 650}, {0, 0, 1920, 1080}, {10, 20, 900, 650}},
      // Off the right and bottom edges: moved back in.
      {{1800, 1000, 900, 650}, {0, 0, 1920, 1080}, {1020, 430, 900, 650}},
      // A second monitor to the right.
      {{1900, 50, 900, 650}, {1920, 0, 1280, 720}, {1920, 50, 900, 650}},
      // Wider than the area too.
      {{0, 0, 1400, 900}, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
      // No work area known: as it was.
      {{5, 5, 900, 960}, {0, 0, 0, 0}, {5, 5, 900, 960}},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_inside(c.window, c.area), c.fitted);
}

TEST(FitInside, MinimumGivesWayToASmallerArea) {
  EXPECT_EQ(fitted_minimum(860, 1366), 860);
  EXPECT_EQ(fitted_minimum(860, 800), 800);
  EXPECT_EQ(fitted_minimum(860, 0), 860);
}

// Whether the bands cover the pixel.
bool covered(const std::vector<Rect>& bands, int x, int y) {
  for (const auto& b : bands) {
    if (x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height) return true;
  }
  return false;
}

TEST(RoundedRectBands, CoverTheRoundedShapeAndNothingOutside) {
  const int width = 900, height = 650, radius = 26;
  const auto bands = rounded_rect_bands(width, height, radius);
  // Every corner pixel is cut; the middle of each edge is kept.
  for (auto [x, y] : {std::pair{0, 0}, {width - 1, 0}, {0, height - 1}, {width - 1, height - 1}, {3, 3}}) {
    EXPECT_FALSE(covered(bands, x, y)) << x << "," << y;
  }
  for (auto [x, y] : {std::pair{width / 2, 0}, {0, height / 2}, {width - 1, height / 2}, {width / 2, height - 1},
                      {radius, radius}, {8, 8}}) {
    EXPECT_TRUE(covered(bands, x, y)) << x << "," << y;
  }
  // Pixel by pixel: covered exactly when its centre is inside the outline.
  for (int y = 0; y < radius; ++y) {
    for (int x = 0; x < radius; ++x) {
      const double dx = radius - (x + 0.5), dy = radius - (y + 0.5);
      EXPECT_EQ(covered(bands, x, y), dx * dx + dy * dy <= radius * radius) << x << "," << y;
      EXPECT_EQ(covered(bands, width - 1 - x, height - 1 - y), covered(bands, x, y));
    }
  }
  // Bands do not overlap: their areas add up to the covered pixel count.
  long area = 0;
  for (const auto& b : bands) area += static_cast<long>(b.width) * b.height;
  long count = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) count += covered(bands, x, y) ? 1 : 0;
  }
  EXPECT_EQ(area, count);
}

TEST(RoundedRectBands, SmallOrSquareWindows) {
  EXPECT_TRUE(rounded_rect_bands(0, 10, 4).empty());
  const auto square = rounded_rect_bands(40, 30, 0);
  ASSERT_EQ(square.size(), 1u);
  EXPECT_EQ(square[0], (Rect{0, 0, 40, 30}));
  // A radius larger than half the window is cut to it.
  const auto pill = rounded_rect_bands(40, 10, 26);
  EXPECT_FALSE(pill.empty());
  for (const auto& b : pill) EXPECT_GE(b.width, 0);
}

TEST(RestoredPlace, OpensOnTheMonitorItWasOnInsideItsWorkArea) {
  // A 1920 x 1080 primary with a 32 px top panel, a 1280 x 1024 monitor to its right.
  const std::vector<Rect> areas{{0, 32, 1920, 1048}, {1920, 0, 1280, 1024}};
  struct Case {
    const char* what;
    Rect saved, restored;
  };
  const Case cases[] = {
      {"left where it fits: as it was", {200, 100, 1000, 700}, {200, 100, 1000, 700}},
      {"under the panel: moved below it", {200, 0, 1000, 700}, {200, 32, 1000, 700}},
      {"mostly on the second monitor: kept there", {2000, 100, 900, 650}, {2000, 100, 900, 650}},
      {"past the second monitor's bottom: moved up on it", {2100, 800, 900, 650}, {2100, 374, 900, 650}},
      {"straddling, mostly on the second: pulled onto it", {1700, 100, 900, 650}, {1920, 100, 900, 650}},
      {"larger than the second monitor: shrunk to it", {2000, 0, 1400, 1200}, {1920, 0, 1280, 1024}},
      {"on a monitor that is gone: on the primary", {4000, 300, 900, 650}, {1020, 300, 900, 650}},
      {"off the bottom-right of the primary: the whole window inside", {1500, 900, 900, 650}, {1020, 430, 900, 650}},
  };
  for (const auto& c : cases) EXPECT_EQ(restored_place(c.saved, areas), c.restored) << c.what;
  EXPECT_EQ(restored_place({10, 10, 900, 650}, {}), (Rect{10, 10, 900, 650})) << "no work area known";
}

}  // namespace
}  // namespace corvella::platform
