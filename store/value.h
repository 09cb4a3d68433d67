// Values that travel between C++ and SQLite statements.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvella::store {

using Blob = std::vector<std::uint8_t>;

// A value bound to one `?` placeholder. Text and blobs are borrowed, not
// copied: they must outlive the call that binds them (a 10 MB body is bound
// in place).
using Param = std::variant<std::nullptr_t, std::int64_t, std::string_view, std::span<const std::uint8_t>>;

// A value read back from a row. Text keeps its exact byte length, NULs included.
using Value = std::variant<std::nullptr_t, std::int64_t, double, std::string, Blob>;

// None binds NULL.
inline Param nullable(std::optional<std::int64_t> value) {
  if (value) return Param{*value};
  return Param{nullptr};
}

}  // namespace corvella::store
