// The part of the library an export writes, read in one transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/result.h"
#include "store/database.h"
#include "store/portable/portable_records.h"

namespace corvella::store::portable {

// What to export: neither set = the whole library including the trash.
// A collection: its live prompts. Prompt ids: those prompts, trashed ones
// included. Both: the given prompts that are live in that collection.
struct Scope {
  std::optional<std::int64_t> collection_id;
  std::optional<std::vector<std::int64_t>> prompt_ids;
  // The prompts' earlier versions too (only the JSON document carries them).
  bool versions = true;
};

// Prompts by id. The whole library lists every collection and tag; a part
// lists the collections and tags its prompts use. An unknown collection or
// prompt id is refused.
Result<PortableLibrary> read_library(Database& db, const Scope& scope);

}  // namespace corvella::store::portable
