// Between ui/embedded_assets.cc and the source generated from the built UI.
#pragma once

#include <cstddef>

#include "ui/embedded_assets.h"

namespace corvella::ui::detail {

extern const Asset kAssets[];  // sorted by path, byte order
extern const std::size_t kAssetCount;

}  // namespace corvella::ui::detail
