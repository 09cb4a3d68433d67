// The digest that ties a recorded migration to its SQL text.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/result.h"

namespace corvella::store {

using Sha384 = std::array<std::uint8_t, 48>;

// SHA-384 of the bytes of `text`.
Result<Sha384> sha384(std::string_view text);

}  // namespace corvella::store
