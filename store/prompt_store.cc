/*
 * Reads and changes prompts in the SQLite store: listing, searching, creating, editing, trashing,
 * purging and counting. The list methods for live prompts all end in find, which either runs one
 * SQL list or ranks ids first and then fetches their rows. Trashing only sets deleted_at, and the
 * live lists and counts are kept apart from the trash by that column. The search cache is shared
 * by ranking and by the writes that record use, which check its freshness before they write so
 * that it can be kept afterwards.
 */
#include "store/prompt_store.h"

#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "store/body_head.h"
#include "store/limits.h"
#include "store/list_query.h"
#include "store/live_list.h"
#include "store/store_queries.h"
#include "store/text_index.h"
#include "store/trim.h"

namespace corvella::store {
namespace {

// The column order matters: prompt_from reads these rows, and highlight_of is given columns 1 and
// 2 of kWindowOf, which selects the same columns in the same order.
constexpr std::string_view kGet =
    "SELECT id, title, body, created_at, updated_at, collection_id, last_copied_at FROM prompts WHERE id = ?";
constexpr std::string_view kInsertInCollection = "INSERT INTO prompts (title, body, collection_id) VALUES (?, ?, ?)";
constexpr std::string_view kInsert = "INSERT INTO prompts (title, body) VALUES (?, ?)";
constexpr std::string_view kMove = "UPDATE prompts SET collection_id = ?, updated_at = datetime('now') WHERE id = ?";
// A soft delete: the row, its tags and its collection stay, so kRestore only has to clear
// deleted_at.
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
// The id breaks ties, so collections that share a name keep a steady order.
constexpr std::string_view kCollectionIdsInListOrder = "SELECT id FROM collections ORDER BY name, id";
// Leaves updated_at alone, so copying a prompt does not make it look edited.
constexpr std::string_view kMarkCopied = "UPDATE prompts SET last_copied_at = datetime('now') WHERE id = ?";
// The listed ids drive the join, so each prompt is read by its rowid, never by a scan.
constexpr std::string_view kWindowOf =
    "SELECT p.id, p.title, p.body, p.created_at, p.updated_at, p.collection_id, p.last_copied_at "
    "FROM json_each(?) j CROSS JOIN prompts p ON p.id = j.value";

// Moves the records out, so titles and bodies are not copied; the source list is spent afterwards.
template <typename Record>
std::vector<Record> drop_highlights(std::vector<Found<Record>>&& found) {
  std::vector<Record> records;
  records.reserve(found.size());
  for (Found<Record>& one : found) records.push_back(std::move(one.record));
  return records;
}

// Lets the list_ methods share the find_ ones: an error passes through, and a success loses its
// highlights.
template <typename Record>
Result<std::vector<Record>> plain(Result<std::vector<Found<Record>>>&& found) {
  if (!found) return found.error();
  return drop_highlights(std::move(*found));
}

// `columns` and `from` have to agree, because `from` reads the very columns the built statement
// selects.
template <typename Record>
Result<std::vector<Record>> trashed_list(Database& database, ListColumns columns, Record (*from)(const Row&),
                                         ListWindow window) {
  ListStatement statement;
  if (Status built = build_trashed_list(statement, columns, window); !built) return built.error();
  return records_of(database, statement.sql, statement.params, from);
}

}  // namespace

// Takes one of two paths. Without search words and with an order other than relevance, a single
// SQL statement filters, orders and reads. Otherwise the cache ranks ids, and a second query
// fetches just those rows. `from` turns a row into the caller's record on both paths.
template <typename Record>
Result<std::vector<Found<Record>>> PromptStore::find(ListColumns columns, Record (*from)(const Row&),
                                                     std::optional<std::string_view> search,
                                                     std::optional<std::int64_t> collection_id,
                                                     const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                     ListWindow window, ListOrder order) {
  // A search of nothing but white space counts as no search. The view still points into the
  // caller's text, which has to last through the call.
  const std::string_view trimmed = search ? trim_white_space(*search) : std::string_view{};
  const bool searching = !trimmed.empty();
  if (!searching && order != ListOrder::relevance) {
    ListStatement statement;
    // The search argument is empty because searching is false on this path; the window goes to the
    // builder, whose refusal is returned.
    if (Status built = build_live_list(statement, columns, std::nullopt, collection_id, tag_ids, window); !built) {
      return built.error();
    }
    std::vector<Found<Record>> found;
    Status read = database_.query(statement.sql, statement.params,
                                  [&found, from](const Row& row) { found.push_back({from(row), {}}); });
    if (!read) return read.error();
    return found;
  }
  // This path does not use build_live_list, so the window is checked here before any ranking work.
  if (Status checked = check_list_window(window); !checked) return checked.error();
  SearchWords words;
  std::vector<std::int64_t> ids;
  // Words are ranked by how they match; relevance without words falls back to ranking by use,
  // which leaves `words` empty.
  if (searching) {
    auto ranked = rank_matches(database_, *cache_, {trimmed, collection_id, &tag_ids, window, order});
    if (!ranked) return ranked.error();
    ids = std::move(ranked->ids);
    words = std::move(ranked->words);
  } else {
    auto ranked = rank_by_use(database_, *cache_, collection_id, tag_ids, window);
    if (!ranked) return ranked.error();
    ids = std::move(*ranked);
  }
  // With nothing ranked, the second query is skipped.
  if (ids.empty()) return std::vector<Found<Record>>{};
  // SQL promises no row order without ORDER BY, so each id's rank is remembered: for ids 7, 3, 9
  // the row of 3 goes to slot 1 whenever it arrives.
  std::unordered_map<std::int64_t, std::size_t> place;
  for (std::size_t i = 0; i < ids.size(); ++i) place.emplace(ids[i], i);
  // Slots start empty, and one whose row is not returned stays so, which keeps the others in rank
  // order.
  std::vector<std::optional<Found<Record>>> slots(ids.size());
  // The ids travel as one JSON array in one parameter, so the statement's text is the same for any
  // number of them. The string is named because the query is handed only a view of it.
  const std::string list = nlohmann::json(ids).dump();
  // `from` may be prompt_row_from even though kWindowOf selects whole prompts, so that reader has
  // to cope with these columns as well as with those of ListColumns::rows.
  Status read = database_.query(kWindowOf, {std::string_view(list)}, [&](const Row& row) {
    Found<Record> one{from(row), {}};
    if (searching) one.highlight = highlight_of(words, row.text_view(1), row.text_view(2));
    // at() would throw for an unknown id, but the join returns only ids from the list, which are
    // the map's keys.
    slots[place.at(row.integer(0))] = std::move(one);
  });
  if (!read) return read.error();
  std::vector<Found<Record>> found;
  found.reserve(slots.size());
  // A prompt purged by another program since the ranking is left out.
  for (auto& slot : slots) {
    if (slot) found.push_back(std::move(*slot));
  }
  return found;
}

Result<std::vector<Prompt>> PromptStore::list_prompts(std::optional<std::string_view> search,
                                                      std::optional<std::int64_t> collection_id,
                                                      const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                      std::optional<std::int64_t> limit, ListOrder order) {
  return plain(find_prompts(search, collection_id, tag_ids, limit, order));
}

Result<std::vector<PromptRow>> PromptStore::list_prompt_rows(std::optional<std::string_view> search,
                                                             std::optional<std::int64_t> collection_id,
                                                             const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                             std::optional<std::int64_t> limit,
                                                             std::optional<std::int64_t> offset,
                                                             std::optional<ListCursor> after, ListOrder order) {
  return plain(find_prompt_rows(search, collection_id, tag_ids, {limit, offset, std::move(after)}, order));
}

Result<std::vector<Found<Prompt>>> PromptStore::find_prompts(std::optional<std::string_view> search,
                                                             std::optional<std::int64_t> collection_id,
                                                             const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                             std::optional<std::int64_t> limit, ListOrder order) {
  return find(ListColumns::whole, prompt_from, search, collection_id, tag_ids, {limit, std::nullopt, std::nullopt},
              order);
}

Result<std::vector<Found<PromptRow>>> PromptStore::find_prompt_rows(
    std::optional<std::string_view> search, std::optional<std::int64_t> collection_id,
    const std::optional<std::vector<std::int64_t>>& tag_ids, ListWindow window, ListOrder order) {
  return find(ListColumns::rows, prompt_row_from, search, collection_id, tag_ids, std::move(window), order);
}

// The usage tables and the copy time are not in the search cache: a write
// to them keeps it.
Status PromptStore::record_use(std::int64_t id, UseKind kind, std::string_view search) {
  // Freshness is taken before the write, since afterwards this write could not be told from
  // another program's.
  const bool fresh = cache_->is_fresh(database_);
  Status recorded = store::record_use(database_, id, kind, split_search(search).key);
  // Only a cache that was fresh may be kept: a stale one would otherwise pass for current and hide
  // earlier changes.
  if (fresh) cache_->keep_after_own_write(database_);
  return recorded;
}

Status PromptStore::reset_ranking(std::int64_t id) {
  // Same order as in record_use: test, write, then keep only what was fresh.
  const bool fresh = cache_->is_fresh(database_);
  Status forgotten = forget_uses(database_, id);
  if (fresh) cache_->keep_after_own_write(database_);
  return forgotten;
}

// An unknown id is not an error: no row arrives and the optional stays empty.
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
  // Sizes are checked before the insert, so an oversized prompt never reaches the database.
  if (Status sized = check_prompt_sizes(title, body); !sized) return sized.error();
  auto inserted = collection_id ? database_.execute(kInsertInCollection, {title, body, *collection_id})
                                : database_.execute(kInsert, {title, body});
  if (!inserted) return inserted.error();
  // From this connection's insert: a query for the newest id could see another writer's row.
  return inserted->last_insert_id;
}

Status PromptStore::update_prompt(std::int64_t id, std::string_view title, std::string_view body,
                                  CollectionUpdate collection, std::optional<std::string_view> session) {
  // Two levels of optional: an empty outer one leaves the collection as it is, while a set outer
  // one holds the new target, which may itself be none.
  std::optional<std::optional<std::int64_t>> target;
  if (!collection.keeps()) target = collection.target();
  // The cause and session go along with the text, so the edit is recorded as typing.
  return change_prompt_text(database_, id, title, body, {VersionCause::typing, session}, target);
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
// Its versions go with it (ON DELETE CASCADE).
Status PromptStore::purge_prompt(std::int64_t id) {
  // Links go first, so a failure between the two statements cannot leave links to a prompt that is
  // gone.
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
  // Both counts leave out trashed prompts; without a collection the count covers the whole live
  // library.
  if (collection_id) return first_integer_or_zero(database_, kCountInCollection, {*collection_id});
  return first_integer_or_zero(database_, kCountAll, {});
}

// Builds all the counts from three queries instead of one per collection. With groups none: 4,
// collection 1: 3 and collection 5: 2, `all` is 9 and live_in holds only 1 and 5.
Result<CountSummary> PromptStore::count_summary() {
  CountSummary summary;
  std::unordered_map<std::int64_t, std::int64_t> live_in;
  Status live = database_.query(kCountLiveByCollection, {}, [&summary, &live_in](const Row& row) {
    summary.all += row.integer(1);
    // The group without a collection counts towards `all` but has no id to be listed under.
    if (!row.is_null(0)) live_in[row.integer(0)] = row.integer(1);
  });
  if (!live) return live.error();
  auto trash = first_integer_or_zero(database_, kCountTrashed, {});
  if (!trash) return trash.error();
  summary.trash = *trash;
  Status collections = database_.query(kCollectionIdsInListOrder, {}, [&summary, &live_in](const Row& row) {
    const std::int64_t id = row.integer(0);
    const auto found = live_in.find(id);
    // An empty collection has no group in the first query, so it is listed here with 0.
    summary.collections.push_back({id, found == live_in.end() ? 0 : found->second});
  });
  if (!collections) return collections.error();
  return summary;
}

Status PromptStore::mark_prompt_copied(std::int64_t id) {
  // Tested once ahead of both writes below, so keeping the cache afterwards covers the two
  // together.
  const bool fresh = cache_->is_fresh(database_);
  Status marked = prompt_changed(database_, database_.execute(kMarkCopied, {id}), id);
  // The use is recorded only if the copy time was set, so a failed mark adds nothing to the
  // ranking.
  if (marked) marked = store::record_use(database_, id, UseKind::copy, {});
  if (fresh) cache_->keep_after_own_write(database_);
  return marked;
}

}  // namespace corvella::store
