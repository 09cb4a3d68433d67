/*
 * Resolves collection and tag names to ids, and gathers a prompt's tags, collection name and trash
 * time around the prompt itself. Errors from the store pass through unchanged; a name or id that
 * matches nothing gets a message of its own.
 */
#include "shell/cli/cli_lookup.h"

namespace corvella::cli {

Result<std::int64_t> find_collection(store::PromptStore& store, std::string_view name) {
  auto collections = store.list_collections();
  if (!collections) return collections.error();
  std::optional<std::int64_t> found;
  for (const store::Collection& collection : *collections) {
    // The loop runs on after a match, because only the full list shows whether a second collection
    // shares the name.
    if (collection.name != name) continue;
    if (found) {
      return Error{"more than one collection is named '" + std::string(name) +
                   "'; rename one in the library window to choose it here"};
    }
    found = collection.id;
  }
  if (!found) return Error{"no collection is named '" + std::string(name) + "'"};
  return *found;
}

Result<std::int64_t> find_tag(store::Database& database, std::string_view name) {
  auto rows = database.fetch_all("SELECT id FROM tags WHERE name = ?", {name});
  if (!rows) return rows.error();
  if (rows->empty()) return Error{"no tag is named '" + std::string(name) + "'"};
  return std::get<std::int64_t>(rows->front().front());
}

Result<PromptDetails> add_details(store::PromptStore& store, store::Prompt prompt) {
  PromptDetails details{std::move(prompt), std::nullopt, {}, std::nullopt};
  // Read from details, since the parameter has just been moved from.
  const std::int64_t id = details.prompt.id;
  auto tags = store.list_prompt_tags(id);
  if (!tags) return tags.error();
  for (const store::Tag& tag : *tags) details.tags.push_back(tag.name);
  auto rows = store.database().fetch_all(
      "SELECT p.deleted_at, c.name FROM prompts p LEFT JOIN collections c ON c.id = p.collection_id WHERE p.id = ?",
      {id});
  if (!rows) return rows.error();
  if (!rows->empty()) {
    const auto& row = rows->front();
    // The LEFT JOIN keeps the row of a prompt that has no collection. A NULL column holds no
    // string, so get_if returns null and the field stays empty.
    if (const auto* trashed = std::get_if<std::string>(&row[0])) details.trashed_at = *trashed;
    if (const auto* collection = std::get_if<std::string>(&row[1])) details.collection = *collection;
  }
  return details;
}

Result<PromptDetails> read_details(store::PromptStore& store, std::int64_t id) {
  auto prompt = store.get_prompt(id);
  if (!prompt) return prompt.error();
  // Two layers: the result above tells whether the read worked, the optional inside it whether the
  // prompt exists.
  if (!*prompt) return Error{"there is no prompt " + std::to_string(id) + " (see `corvella list`)"};
  return add_details(store, std::move(**prompt));
}

}  // namespace corvella::cli
