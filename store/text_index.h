// The trigram index of the prompts' titles and bodies, which narrows a search
// to the rows that can match before LIKE decides.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvella::store {

// Runs of three characters a query asks for at most; fewer still narrow it.
inline constexpr std::size_t kMaxTrigrams = 12;

// An FTS5 query that every row matching LIKE '%' || search || '%' matches
// too: each run of three characters between the wildcards "%" and "_" must
// occur in the row (the index folds case like LIKE does for ASCII, and more).
// None when the search has no such run, or when it is not well-formed UTF-8
// (the index and LIKE could then split its characters differently). The
// search ends at its first NUL, as the pattern does.
std::optional<std::string> trigram_query(std::string_view search);

}  // namespace corvella::store
