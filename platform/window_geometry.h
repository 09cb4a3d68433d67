// Geometry every backend shares: fitting a window to the usable part of its
// monitor and the outline of a window with rounded corners. No toolkit types.
#pragma once

#include <vector>

#include "platform/platform.h"

namespace corvella::platform {

// The window shrunk to the work area where it is larger and then moved, as
// little as possible, to lie inside it. An empty area leaves it as it is.
Rect fit_inside(Rect window, Rect area);

// Where a window left at `saved` opens again: on the work area it overlapped
// most (the monitor it was on), or the first one (the primary) when it
// overlaps none now, shrunk and moved to lie inside it.
Rect restored_place(Rect saved, const std::vector<Rect>& work_areas);

// A minimum extent that a work area this large can hold.
int fitted_minimum(int minimum, int area_extent);

// Horizontal bands that together cover a width x height rectangle with
// corners rounded by radius (pixels whose centre lies inside the outline),
// top to bottom, origin at the rectangle's top-left.
std::vector<Rect> rounded_rect_bands(int width, int height, int radius);

}  // namespace corvella::platform
