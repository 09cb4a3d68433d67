// What ranking learns from: each paste and copy of a prompt with its time, and
// the prompt last picked for each search.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store {

enum class UseKind { paste, copy };

// "paste" or "copy"; none for anything else.
std::optional<UseKind> use_kind_from(std::string_view name);

// Records a use now. A search key that is not empty (SearchWords::key) also
// remembers the prompt as the pick for that search. kPromptGoneMessage when
// the prompt is not there.
Status record_use(Database& database, std::int64_t prompt_id, UseKind kind, std::string_view search_key);

// Forgets every use and pick of the prompt.
Status forget_uses(Database& database, std::int64_t prompt_id);

// Each used prompt's frecency: its recent uses (kUsesKept at most), each worth
// more the more recent it is (100 within 4 days down to 10 after 90).
Result<std::unordered_map<std::int64_t, std::int64_t>> frecencies(Database& database);

// The uses kept per prompt: enough to tell habits, bounded however long it is used.
inline constexpr std::int64_t kUsesKept = 20;

// The prompt picked for this search, or else the one picked last for a longer
// search that starts with it.
Result<std::optional<std::int64_t>> picked_for(Database& database, std::string_view search_key);

}  // namespace corvella::store
