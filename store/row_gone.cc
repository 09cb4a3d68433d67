/*
 * Decides whether a statement that touched no row met a missing prompt or collection. A change
 * that matched rows passes at once, and a failed one keeps its own error; otherwise a lookup by id
 * either succeeds or gives the gone message.
 */
#include "store/row_gone.h"

#include <string>

#include "store/store_queries.h"

namespace corvella::store {
namespace {

// Does not look at deleted_at, so a trashed prompt counts as present.
constexpr std::string_view kPromptExists = "SELECT 1 FROM prompts WHERE id = ?";
constexpr std::string_view kCollectionExists = "SELECT 1 FROM collections WHERE id = ?";

Status present(Database& database, std::string_view exists_sql, std::int64_t id, std::string_view gone) {
  auto found = first_integer_if_any(database, exists_sql, {id});
  if (!found) return found.error();
  if (!*found) return Error{std::string(gone)};
  return {};
}

Status changed(Database& database, Result<Change> change, std::string_view exists_sql, std::int64_t id,
               std::string_view gone) {
  if (!change) return change.error();
  // SQLite counts every row the WHERE matched, changed or not: none matched
  // is the only case that needs a look.
  if (change->rows_affected > 0) return {};
  // Zero rows with the row still there is a success, as when removing a tag the prompt does not
  // carry.
  return present(database, exists_sql, id, gone);
}

}  // namespace

Status prompt_present(Database& database, std::int64_t id) {
  return present(database, kPromptExists, id, kPromptGoneMessage);
}

Status prompt_changed(Database& database, Result<Change> change, std::int64_t id) {
  return changed(database, std::move(change), kPromptExists, id, kPromptGoneMessage);
}

Status collection_changed(Database& database, Result<Change> change, std::int64_t id) {
  return changed(database, std::move(change), kCollectionExists, id, kCollectionGoneMessage);
}

}  // namespace corvella::store
