#include "store/prompt_store.h"

#include <string>

#include "store/limits.h"
#include "store/store_queries.h"
#include "store/trim.h"

namespace corvella::store {
namespace {

constexpr std::string_view kListAll =
    "SELECT id, title, body, created_at, updated_at, collection_id, last_copied_at FROM prompts "
    "WHERE deleted_at IS NULL ORDER BY updated_at DESC";
constexpr std::string_view kListFilteredHead =
    "SELECT DISTINCT p.id, p.title, p.body, p.created_at, p.updated_at, p.collection_id, p.last_copied_at\n"
    "FROM prompts p\n";
constexpr std::string_view kListFilteredTail = "\nORDER BY p.updated_at DESC";
constexpr std::string_view kWhereSearchAndCollection =
    "WHERE (p.title LIKE ? OR p.body LIKE ?) AND p.collection_id = ? AND (p.deleted_at IS NULL)";
constexpr std::string_view kWhereSearch = "WHERE (p.title LIKE ? OR p.body LIKE ?) AND (p.deleted_at IS NULL)";
constexpr std::string_view kWhereCollection = "WHERE p.collection_id = ? AND p.deleted_at IS NULL";
constexpr std::string_view kWhereLive = "WHERE p.deleted_at IS NULL";
constexpr std::string_view kTagConditionHead = " AND p.id IN (SELECT prompt_id FROM prompt_tags WHERE tag_id IN (";
constexpr std::string_view kTagConditionTail = "))";

constexpr std::string_view kGet =
    "SELECT id, title, body, created_at, updated_at, collection_id, last_copied_at FROM prompts WHERE id = ?";
constexpr std::string_view kInsertInCollection = "INSERT INTO prompts (title, body, collection_id) VALUES (?, ?, ?)";
constexpr std::string_view kInsert = "INSERT INTO prompts (title, body) VALUES (?, ?)";
constexpr std::string_view kUpdateWithCollection =
    "UPDATE prompts SET title = ?, body = ?, collection_id = ?, updated_at = datetime('now') WHERE id = ?";
constexpr std::string_view kUpdate =
    "UPDATE prompts SET title = ?, body = ?, updated_at = datetime('now') WHERE id = ?";
constexpr std::string_view kMove = "UPDATE prompts SET collection_id = ?, updated_at = datetime('now') WHERE id = ?";
constexpr std::string_view kTrash =
    "UPDATE prompts SET deleted_at = datetime('now'), updated_at = datetime('now') WHERE id = ?";
constexpr std::string_view kRestore = "UPDATE prompts SET deleted_at = NULL, updated_at = datetime('now') WHERE id = ?";
constexpr std::string_view kPurgeLinks = "DELETE FROM prompt_tags WHERE prompt_id = ?";
constexpr std::string_view kPurge = "DELETE FROM prompts WHERE id = ?";
constexpr std::string_view kListTrashed =
    "SELECT id, title, body, created_at, updated_at, collection_id, last_copied_at FROM prompts\n"
    "WHERE deleted_at IS NOT NULL ORDER BY deleted_at DESC";
constexpr std::string_view kCountTrashed = "SELECT COUNT(*) as count FROM prompts WHERE deleted_at IS NOT NULL";
constexpr std::string_view kCountAll = "SELECT COUNT(*) as count FROM prompts WHERE deleted_at IS NULL";
constexpr std::string_view kCountInCollection =
    "SELECT COUNT(*) as count FROM prompts WHERE collection_id = ? AND deleted_at IS NULL";
constexpr std::string_view kMarkCopied = "UPDATE prompts SET last_copied_at = datetime('now') WHERE id = ?";

// Columns in the order of the SELECTs above.
Prompt prompt_from(const Row& row) {
  return Prompt{row.integer(0),          row.text(1),         row.text(2), row.text(3), row.text(4),
                row.optional_integer(5), row.optional_text(6)};
}

Result<std::vector<Prompt>> prompts_of(Database& database, std::string_view sql, std::span<const Param> params) {
  std::vector<Prompt> prompts;
  Status status = database.query(sql, params, [&prompts](const Row& row) { prompts.push_back(prompt_from(row)); });
  if (!status) return status.error();
  return prompts;
}

}  // namespace

Result<std::vector<Prompt>> PromptStore::list_prompts(std::optional<std::string_view> search,
                                                      std::optional<std::int64_t> collection_id,
                                                      const std::optional<std::vector<std::int64_t>>& tag_ids) {
  const std::string_view trimmed = search ? trim_white_space(*search) : std::string_view{};
  const bool by_search = !trimmed.empty();
  const bool by_tags = tag_ids && !tag_ids->empty();
  if (!by_search && !collection_id && !by_tags) return prompts_of(database_, kListAll, {});

  std::string pattern;
  std::vector<Param> params;
  std::string sql(kListFilteredHead);
  if (by_search) {
    pattern.reserve(trimmed.size() + 2);
    pattern.append("%").append(trimmed).append("%");
    params.emplace_back(std::string_view(pattern));
    params.emplace_back(std::string_view(pattern));
    sql += collection_id ? kWhereSearchAndCollection : kWhereSearch;
  } else {
    sql += collection_id ? kWhereCollection : kWhereLive;
  }
  if (collection_id) params.emplace_back(*collection_id);
  if (by_tags) {
    sql += kTagConditionHead;
    for (std::size_t i = 0; i < tag_ids->size(); ++i) {
      sql += i == 0 ? "?" : ",?";
      params.emplace_back((*tag_ids)[i]);
    }
    sql += kTagConditionTail;
  }
  sql += kListFilteredTail;
  return prompts_of(database_, sql, params);
}

Result<std::optional<Prompt>> PromptStore::get_prompt(std::int64_t id) {
  std::optional<Prompt> found;
  Status status = database_.query(kGet, {id}, [&found](const Row& row) {
    if (!found) found = prompt_from(row);
  });
  if (!status) return status.error();
  return found;
}

Result<std::int64_t> PromptStore::create_prompt(std::string_view title, std::string_view body,
                                                std::optional<std::int64_t> collection_id) {
  if (Status sized = check_prompt_sizes(title, body); !sized) return sized.error();
  auto inserted = collection_id ? database_.execute(kInsertInCollection, {title, body, *collection_id})
                                : database_.execute(kInsert, {title, body});
  if (!inserted) return inserted.error();
  // From this connection's insert: a query for the newest id could see another writer's row.
  return inserted->last_insert_id;
}

Status PromptStore::update_prompt(std::int64_t id, std::string_view title, std::string_view body,
                                  CollectionUpdate collection) {
  if (Status sized = check_prompt_sizes(title, body); !sized) return sized;
  if (collection.keeps()) return run_statement(database_, kUpdate, {title, body, id});
  return run_statement(database_, kUpdateWithCollection, {title, body, nullable(collection.target()), id});
}

Status PromptStore::move_prompt_to_collection(std::int64_t id, std::optional<std::int64_t> collection_id) {
  return run_statement(database_, kMove, {nullable(collection_id), id});
}

Status PromptStore::trash_prompt(std::int64_t id) { return run_statement(database_, kTrash, {id}); }

Status PromptStore::restore_prompt(std::int64_t id) { return run_statement(database_, kRestore, {id}); }

Status PromptStore::purge_prompt(std::int64_t id) {
  if (Status unlinked = run_statement(database_, kPurgeLinks, {id}); !unlinked) return unlinked;
  return run_statement(database_, kPurge, {id});
}

Result<std::vector<Prompt>> PromptStore::list_trashed_prompts() { return prompts_of(database_, kListTrashed, {}); }

Result<std::int64_t> PromptStore::count_trashed_prompts() {
  return first_integer_or_zero(database_, kCountTrashed, {});
}

Result<std::int64_t> PromptStore::count_prompts(std::optional<std::int64_t> collection_id) {
  if (collection_id) return first_integer_or_zero(database_, kCountInCollection, {*collection_id});
  return first_integer_or_zero(database_, kCountAll, {});
}

Status PromptStore::mark_prompt_copied(std::int64_t id) { return run_statement(database_, kMarkCopied, {id}); }

}  // namespace corvella::store
