// Names a person types, read back as the store's ids, and what a prompt
// carries besides its fields.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/prompt_store.h"

namespace corvella::cli {

// The one collection with exactly that name; an error when none or several have it.
Result<std::int64_t> find_collection(store::PromptStore& store, std::string_view name);
// The tag with exactly that name (names are unique); an error when none has it.
Result<std::int64_t> find_tag(store::Database& database, std::string_view name);

// A prompt with what its row does not hold.
struct PromptDetails {
  store::Prompt prompt;
  std::optional<std::string> collection;  // its name
  std::vector<std::string> tags;          // by name
  std::optional<std::string> trashed_at;  // none: live
};

// A prompt by id, trashed or not; an error naming the id when there is none.
Result<PromptDetails> read_details(store::PromptStore& store, std::int64_t id);
Result<PromptDetails> add_details(store::PromptStore& store, store::Prompt prompt);

}  // namespace corvella::cli
