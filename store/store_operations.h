// The store's operations as the bridge calls them: a name and JSON arguments.
#pragma once

#include <nlohmann/json.hpp>
#include <span>
#include <string_view>

#include "common/result.h"
#include "store/prompt_store.h"

namespace corvella::store {

// Operation names without the bridge's "store." prefix, e.g. "list_prompts".
std::span<const std::string_view> store_operation_names();
bool is_store_operation(std::string_view name);

// Runs one operation. Arguments are a JSON object with snake_case keys; an
// optional id may be null or absent, except update_prompt's collection_id,
// where absent keeps the collection and null removes it. Answers records and
// lists as JSON, ids and counts as numbers, nothing (and a missing prompt) as
// null. An unknown name, a missing argument or one of the wrong type is
// refused with a text naming the operation and the argument, and nothing runs;
// a failing statement answers SQLite's message unchanged. Never throws.
Result<nlohmann::json> run_store_operation(PromptStore& store, std::string_view name, const nlohmann::json& args);

}  // namespace corvella::store
