// The largest title, body and names the store keeps, and the largest JSON
// document an import reads. Sizes are UTF-8 bytes, as stored.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/result.h"

namespace corvella::store {

// A title is a line or two; 4 KiB holds a long one in any script (up to 1,024
// four-byte characters) and keeps every list row small.
inline constexpr std::size_t kMaxTitleBytes = std::size_t{4} << 10;
// Room for a long document; larger bodies hold the one database worker (and
// so every other call) for seconds per write.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{4} << 20;
// A tag or collection name is a word or a few, but is held to what a title
// may be: 4 KiB keeps the sidebar, the filters and every tag list small, and
// any title can still be a name.
inline constexpr std::size_t kMaxNameBytes = std::size_t{4} << 10;
// An import reads a JSON document whole, on the database worker when the app
// imports. 32 MiB holds an export of 10,000 prompts of 2 KB with room to
// spare; reading one that size takes about half a second of CPU and three
// times the file in memory on a 2-core machine; hundreds of thousands of tiny
// prompts take about three times as long and seven times the file.
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{32} << 20;

// "4 KiB (4096 bytes)": how messages name a limit.
std::string limit_text(std::size_t bytes);

// Refuses a title or body over its limit, naming the field, its size and the limit.
[[nodiscard]] Status check_prompt_sizes(std::string_view title, std::string_view body);

enum class NameKind { tag, collection };

// Refuses a tag or collection name over its limit once trimmed (as the store
// keeps it), naming the kind, its size and the limit. Every writer of a name
// calls it: the store's operations and the import.
[[nodiscard]] Status check_name(NameKind kind, std::string_view name);

}  // namespace corvella::store
