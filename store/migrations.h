// The schema of the prompt store, as the list of its migrations.
#pragma once

#include <span>

#include "store/migration.h"

namespace corvella::store {

// Versions 1 to 7, in order: prompts, tags, prompt_tags, collections, then the
// prompt columns collection_id, deleted_at and last_copied_at; then the list
// indexes, the text index, usage and the prompts' versions.
std::span<const Migration> migration_list();

}  // namespace corvella::store
