#include "store/portable/utf8.h"

#include <algorithm>

namespace corvella::store::portable {

int line_of(std::string_view text, std::size_t offset) {
  const auto end = text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size()));
  return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
}

}  // namespace corvella::store::portable
