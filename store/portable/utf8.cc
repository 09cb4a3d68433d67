/*
 * Helps word messages by finding an offset's line and shortening quoted values.
 */
#include "store/portable/utf8.h"

#include <algorithm>

namespace corvella::store::portable {

int line_of(std::string_view text, std::size_t offset) {
  // An offset past the end is clamped and gives the last line.
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

std::string quoted_excerpt(std::string_view text) {
  constexpr std::size_t kShown = 40;
  if (text.size() <= kShown) return "\"" + std::string(text) + "\"";
  // Stepping back over continuation bytes keeps a character from being split.
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return "\"" + std::string(text.substr(0, cut)) + "…\"";
}

}  // namespace corvella::store::portable
