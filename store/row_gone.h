// A change of a row by id that finds no row: the row was deleted for good in
// another window or program, or a restore replaced the library. The change
// fails, so that a writer never takes its text for stored.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store {

inline constexpr std::string_view kPromptGoneMessage = "The prompt no longer exists";
inline constexpr std::string_view kCollectionGoneMessage = "The collection no longer exists";

// Fine when a prompt has the id; kPromptGoneMessage when none has.
Status prompt_present(Database& database, std::int64_t id);

// What an UPDATE or DELETE of one prompt by id did: a change of no row is
// fine when the prompt is there (it needed no change), and fails with
// kPromptGoneMessage when it is not.
Status prompt_changed(Database& database, Result<Change> change, std::int64_t id);

// The same for a collection, with kCollectionGoneMessage.
Status collection_changed(Database& database, Result<Change> change, std::int64_t id);

}  // namespace corvella::store
