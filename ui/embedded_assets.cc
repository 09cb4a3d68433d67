/*
 * Finds UI files by binary search, which works only while the generated table stays sorted by
 * path.
 */
#include "ui/embedded_assets.h"

#include <algorithm>

#include "ui/embedded_assets_table.h"

namespace corvella::ui {

std::span<const Asset> all_assets() {
  return {detail::kAssets, detail::kAssetCount};
}

const Asset* find_asset(std::string_view path) {
  const auto assets = all_assets();
  const auto it = std::lower_bound(assets.begin(), assets.end(), path,
                                   [](const Asset& asset, std::string_view p) { return asset.path < p; });
  // A missing path lands on its successor or the end.
  if (it == assets.end() || it->path != path) return nullptr;
  return &*it;
}

}  // namespace corvella::ui
