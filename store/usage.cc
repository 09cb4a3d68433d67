/*
 * Keeps a bounded log of prompt uses and one remembered pick per search, and turns both into
 * ranking hints. Recording a use inserts it, prunes the prompt's older uses and then upserts the
 * pick. Scores are computed from the log at read time, so they decay without any update. Looking
 * up a pick tries the exact search first and then longer ones.
 */
#include "store/usage.h"

#include "store/row_gone.h"
#include "store/store_queries.h"

namespace corvella::store {
namespace {

// Selecting from prompts makes an unknown id insert zero rows, which record_use reads as a missing
// prompt. The kind is bound before the id.
constexpr std::string_view kInsertUse = "INSERT INTO prompt_uses (prompt_id, kind) SELECT id, ? FROM prompts WHERE id = ?";
constexpr std::string_view kPruneUses =
    "DELETE FROM prompt_uses WHERE prompt_id = ?1 AND id NOT IN "
    "(SELECT id FROM prompt_uses WHERE prompt_id = ?1 ORDER BY used_at DESC, id DESC LIMIT ?2)";
// One row per search: a later pick takes it over. The insert names no picked_at, so
// excluded.picked_at is the column's default.
constexpr std::string_view kRememberPick =
    "INSERT INTO search_picks (search, prompt_id) VALUES (?, ?) "
    "ON CONFLICT(search) DO UPDATE SET prompt_id = excluded.prompt_id, picked_at = excluded.picked_at";
constexpr std::string_view kForgetUses = "DELETE FROM prompt_uses WHERE prompt_id = ?";
constexpr std::string_view kForgetPicks = "DELETE FROM search_picks WHERE prompt_id = ?";
// The first matching WHEN wins, so the windows must run from newest to oldest. Uses 2, 10 and 100
// days old give 100 + 70 + 10 = 180.
constexpr std::string_view kFrecencies =
    "SELECT prompt_id, SUM(CASE"
    " WHEN used_at >= datetime('now', '-4 days') THEN 100"
    " WHEN used_at >= datetime('now', '-14 days') THEN 70"
    " WHEN used_at >= datetime('now', '-31 days') THEN 50"
    " WHEN used_at >= datetime('now', '-90 days') THEN 30"
    " ELSE 10 END) FROM prompt_uses GROUP BY prompt_id";
constexpr std::string_view kPickedFor =
    "SELECT prompt_id FROM search_picks p JOIN prompts q ON q.id = p.prompt_id AND q.deleted_at IS NULL "
    "WHERE p.search = ?";
// Comparing with substr instead of LIKE keeps "%" and "_" in a search literal. "rep" finds a pick
// stored for "report"; among several, the latest picked_at wins.
constexpr std::string_view kPickedForLonger =
    "SELECT prompt_id FROM search_picks p JOIN prompts q ON q.id = p.prompt_id AND q.deleted_at IS NULL "
    "WHERE substr(p.search, 1, length(?1)) = ?1 ORDER BY p.picked_at DESC, p.rowid DESC LIMIT 1";

}  // namespace

std::optional<UseKind> use_kind_from(std::string_view name) {
  if (name == "paste") return UseKind::paste;
  if (name == "copy") return UseKind::copy;
  return std::nullopt;
}

Status record_use(Database& database, std::int64_t prompt_id, UseKind kind, std::string_view search_key) {
  auto inserted = database.execute(kInsertUse, {kind == UseKind::paste ? "paste" : "copy", prompt_id});
  if (!inserted) return inserted.error();
  if (inserted->rows_affected == 0) return Error{std::string(kPromptGoneMessage)};
  // Pruning after the insert counts the new use among those kept.
  if (Status pruned = run_statement(database, kPruneUses, {prompt_id, kUsesKept}); !pruned) return pruned;
  if (search_key.empty()) return {};
  return run_statement(database, kRememberPick, {search_key, prompt_id});
}

Status forget_uses(Database& database, std::int64_t prompt_id) {
  if (Status uses = run_statement(database, kForgetUses, {prompt_id}); !uses) return uses;
  if (Status picks = run_statement(database, kForgetPicks, {prompt_id}); !picks) return picks;
  return prompt_present(database, prompt_id);
}

Result<std::unordered_map<std::int64_t, std::int64_t>> frecencies(Database& database) {
  std::unordered_map<std::int64_t, std::int64_t> scores;
  Status read = database.query(kFrecencies, {}, [&scores](const Row& row) { scores[row.integer(0)] = row.integer(1); });
  if (!read) return read.error();
  return scores;
}

Result<std::optional<std::int64_t>> picked_for(Database& database, std::string_view search_key) {
  // An empty key is a prefix of every stored search, so the second query would answer with the
  // latest pick of all.
  if (search_key.empty()) return std::optional<std::int64_t>{};
  auto exact = first_integer_if_any(database, kPickedFor, {search_key});
  // Returns on an error as well as on a hit; only a successful empty answer falls through to the
  // longer searches.
  if (!exact || *exact) return exact;
  return first_integer_if_any(database, kPickedForLonger, {search_key});
}

}  // namespace corvella::store
