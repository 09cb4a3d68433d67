// The largest title and body the store keeps. Sizes are UTF-8 bytes, as stored.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/result.h"

namespace corvella::store {

// A title is a line or two; 4 KiB holds a long one in any script (up to 1,024
// four-byte characters) and keeps every list row small.
inline constexpr std::size_t kMaxTitleBytes = std::size_t{4} << 10;
// Room for a long document; larger bodies hold the one database worker (and
// so every other call) for seconds per write.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{4} << 20;

// Refuses a title or body over its limit, naming the field, its size and the limit.
[[nodiscard]] Status check_prompt_sizes(std::string_view title, std::string_view body);

}  // namespace corvella::store
