#include "store/prompt_store.h"

#include <string>
#include <unordered_map>

#include "store/body_head.h"
#include "store/limits.h"
#include "store/list_query.h"
#include "store/store_queries.h"
#include "store/text_index.h"
#include "store/trim.h"

namespace corvella::store {
namespace {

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
constexpr std::string_view kCountTrashed = "SELECT COUNT(*) as count FROM prompts WHERE deleted_at IS NOT NULL";
constexpr std::string_view kCountAll = "SELECT COUNT(*) as count FROM prompts WHERE deleted_at IS NULL";
constexpr std::string_view kCountInCollection =
    "SELECT COUNT(*) as count FROM prompts WHERE collection_id = ? AND deleted_at IS NULL";
// One pass over the live prompts' index gives every live count.
constexpr std::string_view kCountLiveByCollection =
    "SELECT collection_id, COUNT(*) FROM prompts WHERE deleted_at IS NULL GROUP BY collection_id";
constexpr std::string_view kCollectionIdsInListOrder = "SELECT id FROM collections ORDER BY name, id";
constexpr std::string_view kMarkCopied = "UPDATE prompts SET last_copied_at = datetime('now') WHERE id = ?";

// Columns as kGet and the lists (list_query.h) select them.
Prompt prompt_from(const Row& row) {
  return Prompt{row.integer(0),          row.text(1),         row.text(2), row.text(3), row.text(4),
                row.optional_integer(5), row.optional_text(6)};
}

// A title that is not blank is what lists show: the body's head stays home.
PromptRow prompt_row_from(const Row& row) {
  const bool blank_title = body_head(row.text_view(1)).empty();
  return PromptRow{row.integer(0),
                   row.text(1),
                   blank_title ? std::string(body_head(row.text_view(2))) : std::string(),
                   row.text(3),
                   row.text(4),
                   row.optional_integer(5),
                   row.optional_text(6)};
}

template <typename Record>
Result<std::vector<Record>> records_of(Database& database, std::string_view sql, std::span<const Param> params,
                                       Record (*from)(const Row&)) {
  std::vector<Record> records;
  Status status =
      database.query(sql, params, [&records, from](const Row& row) { records.push_back(from(row)); });
  if (!status) return status.error();
  return records;
}

// Among the first kFirstRowsTested rows of the view, this many matches or
// more make a search common.
constexpr std::int64_t kCommonMatches = kFirstRowsTested / 10;

Result<std::int64_t> matches_in_first_rows(Database& database, std::optional<std::string_view> search,
                                           std::optional<std::int64_t> collection_id,
                                           const std::optional<std::vector<std::int64_t>>& tag_ids) {
  ListStatement statement;
  if (Status built = build_live_list(statement, ListColumns::rows, search, collection_id, tag_ids, {},
                                     SearchAid::first_rows);
      !built) {
    return built.error();
  }
  std::int64_t count = 0;
  if (Status counted = database.query(statement.sql, statement.params, [&count](const Row&) { ++count; });
      !counted) {
    return counted.error();
  }
  return count;
}

template <typename Record>
Result<std::vector<Record>> live_list(Database& database, ListColumns columns, Record (*from)(const Row&),
                                      std::optional<std::string_view> search,
                                      std::optional<std::int64_t> collection_id,
                                      const std::optional<std::vector<std::int64_t>>& tag_ids,
                                      ListWindow window) {
  const auto run = [&](SearchAid aid, const std::optional<std::string>& text_query,
                       std::int64_t first_rows = kFirstRowsTested) -> Result<std::vector<Record>> {
    ListStatement statement;
    if (text_query) statement.text_query = *text_query;
    if (Status built =
            build_live_list(statement, columns, search, collection_id, tag_ids, window, aid, first_rows);
        !built) {
      return built.error();
    }
    return records_of(database, statement.sql, statement.params, from);
  };
  const std::string_view trimmed = search ? trim_white_space(*search) : std::string_view{};
  const std::optional<std::string> text_query = trimmed.empty() ? std::nullopt : trigram_query(trimmed);
  if (!text_query) return run(SearchAid::none, std::nullopt);
  // A common word fills a window from the first rows of the view; a rare one
  // is found through the index.
  const std::int64_t needed = window.limit ? *window.limit + window.offset.value_or(0) : kFirstRowsTested + 1;
  if (needed <= kFirstRowsTested) {
    for (const std::int64_t first_rows : {kFirstRowsQuick, kFirstRowsTested}) {
      if (needed > first_rows) continue;
      auto first = run(SearchAid::first_rows, std::nullopt, first_rows);
      if (!first || static_cast<std::int64_t>(first->size()) == *window.limit) return first;
    }
    return run(SearchAid::text_index, text_query);
  }
  // Deep in the list or the whole of it: when most rows match, the index
  // would hand nearly every row over only for LIKE to test them again.
  auto common = matches_in_first_rows(database, search, collection_id, tag_ids);
  if (!common) return common.error();
  return *common >= kCommonMatches ? run(SearchAid::none, std::nullopt) : run(SearchAid::text_index, text_query);
}

template <typename Record>
Result<std::vector<Record>> trashed_list(Database& database, ListColumns columns, Record (*from)(const Row&),
                                         ListWindow window) {
  ListStatement statement;
  if (Status built = build_trashed_list(statement, columns, window); !built) return built.error();
  return records_of(database, statement.sql, statement.params, from);
}

}  // namespace

Result<std::vector<Prompt>> PromptStore::list_prompts(std::optional<std::string_view> search,
                                                      std::optional<std::int64_t> collection_id,
                                                      const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                      std::optional<std::int64_t> limit) {
  return live_list(database_, ListColumns::whole, prompt_from, search, collection_id, tag_ids, {limit, std::nullopt, std::nullopt});
}

Result<std::vector<PromptRow>> PromptStore::list_prompt_rows(std::optional<std::string_view> search,
                                                             std::optional<std::int64_t> collection_id,
                                                             const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                             std::optional<std::int64_t> limit,
                                                             std::optional<std::int64_t> offset,
                                                             std::optional<ListCursor> after) {
  return live_list(database_, ListColumns::rows, prompt_row_from, search, collection_id, tag_ids,
                   {limit, offset, std::move(after)});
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
  if (collection.keeps()) return prompt_changed(database_, database_.execute(kUpdate, {title, body, id}), id);
  return prompt_changed(database_,
                        database_.execute(kUpdateWithCollection, {title, body, nullable(collection.target()), id}), id);
}

Status PromptStore::move_prompt_to_collection(std::int64_t id, std::optional<std::int64_t> collection_id) {
  return prompt_changed(database_, database_.execute(kMove, {nullable(collection_id), id}), id);
}

Status PromptStore::trash_prompt(std::int64_t id) {
  return prompt_changed(database_, database_.execute(kTrash, {id}), id);
}

Status PromptStore::restore_prompt(std::int64_t id) {
  return prompt_changed(database_, database_.execute(kRestore, {id}), id);
}

// A prompt already gone is what was asked for: two windows may purge it both.
Status PromptStore::purge_prompt(std::int64_t id) {
  if (Status unlinked = run_statement(database_, kPurgeLinks, {id}); !unlinked) return unlinked;
  return run_statement(database_, kPurge, {id});
}

Result<std::vector<Prompt>> PromptStore::list_trashed_prompts() {
  return trashed_list(database_, ListColumns::whole, prompt_from, {});
}

Result<std::vector<PromptRow>> PromptStore::list_trashed_prompt_rows(std::optional<std::int64_t> limit,
                                                                     std::optional<std::int64_t> offset) {
  return trashed_list(database_, ListColumns::rows, prompt_row_from, {limit, offset, std::nullopt});
}

Result<std::int64_t> PromptStore::count_trashed_prompts() {
  return first_integer_or_zero(database_, kCountTrashed, {});
}

Result<std::int64_t> PromptStore::count_prompts(std::optional<std::int64_t> collection_id) {
  if (collection_id) return first_integer_or_zero(database_, kCountInCollection, {*collection_id});
  return first_integer_or_zero(database_, kCountAll, {});
}

Result<CountSummary> PromptStore::count_summary() {
  CountSummary summary;
  std::unordered_map<std::int64_t, std::int64_t> live_in;
  Status live = database_.query(kCountLiveByCollection, {}, [&summary, &live_in](const Row& row) {
    summary.all += row.integer(1);
    if (!row.is_null(0)) live_in[row.integer(0)] = row.integer(1);
  });
  if (!live) return live.error();
  auto trash = first_integer_or_zero(database_, kCountTrashed, {});
  if (!trash) return trash.error();
  summary.trash = *trash;
  Status collections = database_.query(kCollectionIdsInListOrder, {}, [&summary, &live_in](const Row& row) {
    const std::int64_t id = row.integer(0);
    const auto found = live_in.find(id);
    summary.collections.push_back({id, found == live_in.end() ? 0 : found->second});
  });
  if (!collections) return collections.error();
  return summary;
}

Status PromptStore::mark_prompt_copied(std::int64_t id) {
  return prompt_changed(database_, database_.execute(kMarkCopied, {id}), id);
}

}  // namespace corvella::store
