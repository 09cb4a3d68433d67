/*
 * Plain arithmetic on rectangles, with no state kept between calls. A saved window is matched to
 * one work area, then shrunk and moved into it. The rounded outline is built separately, row by
 * row.
 */
#include "platform/window_geometry.h"

#include <algorithm>
#include <cmath>

namespace corvella::platform {

Rect fit_inside(Rect window, Rect area) {
  if (area.width <= 0 || area.height <= 0) return window;
  window.width = std::min(window.width, area.width);
  window.height = std::min(window.height, area.height);
  // Shrinking first keeps the upper bound from falling below the lower one, which std::clamp
  // requires. In an area from 0 to 1000, a window at 900 of width 300 moves to 700.
  window.x = std::clamp(window.x, area.x, area.x + area.width - window.width);
  window.y = std::clamp(window.y, area.y, area.y + area.height - window.height);
  return window;
}

Rect restored_place(Rect saved, const std::vector<Rect>& work_areas) {
  if (work_areas.empty()) return saved;
  const auto overlap = [&saved](const Rect& area) {
    const long width = std::min(saved.x + saved.width, area.x + area.width) - std::max(saved.x, area.x);
    const long height = std::min(saved.y + saved.height, area.y + area.height) - std::max(saved.y, area.y);
    return width > 0 && height > 0 ? width * height : 0L;
  };
  const Rect* best = &work_areas.front();
  long best_overlap = overlap(*best);
  for (const Rect& area : work_areas) {
    // Strictly greater, so a tie keeps the earlier area and no overlap at all keeps the first.
    if (const long shared = overlap(area); shared > best_overlap) {
      best = &area;
      best_overlap = shared;
    }
  }
  return fit_inside(saved, *best);
}

int fitted_minimum(int minimum, int area_extent) {
  return area_extent > 0 ? std::min(minimum, area_extent) : minimum;
}

std::vector<Rect> rounded_rect_bands(int width, int height, int radius) {
  std::vector<Rect> bands;
  if (width <= 0 || height <= 0) return bands;
  // At most half the shorter side, so the top and bottom corner rows never overlap.
  radius = std::clamp(radius, 0, std::min(width, height) / 2);
  // Inset of row y inside a corner: the first pixel whose centre is in the circle.
  auto inset = [radius](int y) {
    const double dy = radius - y - 0.5;
    const double reach = std::sqrt(std::max(0.0, static_cast<double>(radius) * radius - dy * dy));
    // With radius 4, rows 0 to 3 get insets 2, 1, 0 and 0.
    return std::max(0, static_cast<int>(std::ceil(radius - 0.5 - reach)));
  };
  auto add = [&bands, width](int y, int rows, int in) {
    if (!bands.empty() && bands.back().x == in && bands.back().y + bands.back().height == y) {
      bands.back().height += rows;
      return;
    }
    bands.push_back(Rect{in, y, width - 2 * in, rows});
  };
  for (int y = 0; y < radius; ++y) add(y, 1, inset(y));
  if (height > 2 * radius) add(radius, height - 2 * radius, 0);
  // Counting y down mirrors the top corners and emits rows in rising order, which the merging in
  // add relies on.
  for (int y = radius - 1; y >= 0; --y) add(height - 1 - y, 1, inset(y));
  return bands;
}

}  // namespace corvella::platform
