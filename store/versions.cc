/*
 * Changes a prompt's text while keeping the replaced text as a numbered version. Edits and
 * restores both pass through keep_and_change inside in_transaction, which copies the old row,
 * updates the prompt and prunes old versions, so they succeed or fail together. SQL conditions on
 * the session token, the last save time and the text decide whether a version is kept. Listing,
 * reading, marking and importing work on the stored versions directly.
 */
#include "store/versions.h"

#include <string>

#include <nlohmann/json.hpp>

#include "store/limits.h"
#include "store/row_gone.h"
#include "store/store_queries.h"
#include "store/trim.h"

namespace corvella::store {
namespace {

// The text being replaced becomes the prompt's next version unless the change
// continues the editing session that kept the newest one: same token, and the
// prompt saved within the pause. Does nothing when title and body stay.
constexpr std::string_view kKeepVersion =
    "INSERT INTO prompt_versions (prompt_id, number, title, body, saved_at, cause, session) "
    "SELECT p.id, COALESCE((SELECT MAX(number) FROM prompt_versions WHERE prompt_id = p.id), 0) + 1, "
    "p.title, p.body, p.updated_at, ?4, ?5 FROM prompts p "
    "WHERE p.id = ?1 AND (p.title IS NOT ?2 OR p.body IS NOT ?3) AND NOT ("
    "?5 IS NOT NULL AND julianday(p.updated_at) >= julianday('now', ?6) AND ?5 IS "
    "(SELECT session FROM prompt_versions WHERE prompt_id = p.id ORDER BY number DESC LIMIT 1))";
constexpr std::string_view kUpdate =
    "UPDATE prompts SET title = ?, body = ?, updated_at = datetime('now') WHERE id = ?";
constexpr std::string_view kUpdateWithCollection =
    "UPDATE prompts SET title = ?, body = ?, collection_id = ?, updated_at = datetime('now') WHERE id = ?";
// The keeping rule (versions.h); only run after a version was added, so a
// save inside a session costs no more than the look at the newest version.
constexpr std::string_view kPrune =
    "DELETE FROM prompt_versions WHERE prompt_id = ?1 AND mark IS NULL "
    "AND number NOT IN (SELECT number FROM prompt_versions WHERE prompt_id = ?1 ORDER BY number DESC LIMIT ?2) "
    "AND NOT (julianday(saved_at) >= julianday('now', ?3) AND number IN "
    "(SELECT MAX(number) FROM prompt_versions WHERE prompt_id = ?1 GROUP BY date(saved_at)))";
// The column order here and in kGet must match the indexes version_from reads.
constexpr std::string_view kList =
    "SELECT prompt_id, number, title, body, saved_at, replaced_at, cause, mark FROM prompt_versions "
    "WHERE prompt_id = ? ORDER BY number DESC";
constexpr std::string_view kGet =
    "SELECT prompt_id, number, title, body, saved_at, replaced_at, cause, mark FROM prompt_versions "
    "WHERE prompt_id = ? AND number = ?";
constexpr std::string_view kMark = "UPDATE prompt_versions SET mark = ? WHERE prompt_id = ? AND number = ?";
// Leaves session NULL, so the next edit with a token never matches an inserted version and keeps
// its own.
constexpr std::string_view kInsert =
    "INSERT INTO prompt_versions (prompt_id, number, title, body, saved_at, replaced_at, cause, mark) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";

// Builds an SQLite date modifier: ("seconds", 300) gives "-300 seconds".
std::string ago(std::string_view unit, std::int64_t count) { return "-" + std::to_string(count) + " " + std::string(unit); }

// An unknown cause name reads as typing instead of failing the whole row.
Version version_from(const Row& row) {
  return {row.integer(0),
          row.integer(1),
          row.text(2),
          row.text(3),
          row.text(4),
          row.text(5),
          version_cause_from(row.text_view(6)).value_or(VersionCause::typing),
          row.optional_text(7)};
}

// Runs `work` in a write transaction of its own, or inside the caller's.
template <typename Work>
Status in_transaction(Database& database, Work&& work) {
  // Outside autocommit a transaction is already open, and committing or rolling back stays with
  // whoever began it, even when the work fails.
  if (!database.in_autocommit()) return work();
  // IMMEDIATE: the write lock first, so the look at the newest version and the change see the same library.
  if (auto begun = database.execute("BEGIN IMMEDIATE"); !begun) return begun.error();
  Status done = work();
  if (done) {
    if (auto committed = database.execute("COMMIT"); !committed) done = committed.error();
  }
  // A failed COMMIT can leave the transaction open, while some errors make SQLite roll back by
  // itself, hence the second look at autocommit. The rollback's own result is dropped so that the
  // first error is the one reported.
  if (!done && !database.in_autocommit()) (void)database.execute_script("ROLLBACK");
  return done;
}

// The version must be kept before the update, because kKeepVersion reads the old text and
// updated_at from the prompt's row. Every save moves updated_at, so the pause runs from the last
// save, not from the session's start: with one token, saves at 10:00, 10:04 and 10:08 keep at most
// the first one's version, and 10:14 keeps another.
Status keep_and_change(Database& database, std::int64_t id, std::string_view title, std::string_view body,
                       const ChangeSource& source, const std::optional<std::optional<std::int64_t>>& collection) {
  const std::string pause = ago("seconds", std::chrono::seconds(kSessionPause).count());
  // The outer optional's absence becomes SQL NULL, which switches the session test off, so a
  // change of text always keeps a version.
  const Param session = source.session ? Param{*source.session} : Param{nullptr};
  auto kept = database.execute(kKeepVersion,
                               {id, title, body, version_cause_name(source.cause), session, std::string_view(pause)});
  if (!kept) return kept.error();
  // An absent outer optional leaves the collection alone; a present one holding nothing writes
  // NULL.
  auto changed = collection ? database.execute(kUpdateWithCollection, {title, body, nullable(*collection), id})
                            : database.execute(kUpdate, {title, body, id});
  if (Status present = prompt_changed(database, std::move(changed), id); !present) return present;
  // Zero here means the text stayed the same or the session continues. The prompt itself is still
  // updated.
  if (kept->rows_affected == 0) return {};
  const std::string days = ago("days", kDailyVersionsDays);
  // With 51 unmarked versions all saved today, number 1 goes: it is outside the newest 50 and 51
  // is the day's newest. The highest number always survives, so MAX(number) + 1 never reuses one.
  return run_statement(database, kPrune, {id, kVersionsKept, std::string_view(days)});
}

}  // namespace

// These names are what the cause column stores, so a renamed one would make existing rows read
// back as typing.
std::string_view version_cause_name(VersionCause cause) {
  switch (cause) {
    case VersionCause::typing:
      return "typing";
    case VersionCause::restore:
      return "restore";
    case VersionCause::import:
      return "import";
    case VersionCause::sync:
      return "sync";
  }
  return "typing";
}

std::optional<VersionCause> version_cause_from(std::string_view name) {
  // A new cause has to be added to this list too, or its stored name is not recognised.
  for (VersionCause cause : {VersionCause::typing, VersionCause::restore, VersionCause::import, VersionCause::sync}) {
    if (version_cause_name(cause) == name) return cause;
  }
  return std::nullopt;
}

void to_json(nlohmann::json& json, const Version& version) {
  json = {{"prompt_id", version.prompt_id},
          {"number", version.number},
          {"title", version.title},
          {"body", version.body},
          {"saved_at", version.saved_at},
          {"replaced_at", version.replaced_at},
          {"cause", version_cause_name(version.cause)},
          {"mark", version.mark ? nlohmann::json(*version.mark) : nlohmann::json(nullptr)}};
}

Status change_prompt_text(Database& database, std::int64_t prompt_id, std::string_view title, std::string_view body,
                          const ChangeSource& source, std::optional<std::optional<std::int64_t>> collection) {
  // Checked before the transaction, so an oversized text is refused without taking the write lock.
  if (Status sized = check_prompt_sizes(title, body); !sized) return sized;
  return in_transaction(database,
                        [&] { return keep_and_change(database, prompt_id, title, body, source, collection); });
}

Result<std::vector<Version>> list_versions(Database& database, std::int64_t prompt_id) {
  std::vector<Version> versions;
  Status read = database.query(kList, {prompt_id}, [&versions](const Row& row) { versions.push_back(version_from(row)); });
  if (!read) return read.error();
  // An empty list is a valid answer for a prompt that never changed, so the prompt is looked up
  // only then.
  if (versions.empty()) {
    if (Status present = prompt_present(database, prompt_id); !present) return present.error();
  }
  return versions;
}

Result<Version> get_version(Database& database, std::int64_t prompt_id, std::int64_t number) {
  std::optional<Version> found;
  Status read = database.query(kGet, {prompt_id, number}, [&found](const Row& row) { found = version_from(row); });
  if (!read) return read.error();
  if (found) return std::move(*found);
  if (Status present = prompt_present(database, prompt_id); !present) return present.error();
  return Error{std::string(kVersionGoneMessage) + " (" + std::to_string(number) + ")"};
}

// Reading the version inside the transaction keeps its text and the change consistent. Restoring
// number 3 when 7 is the newest stores the current text as 8; if the texts are equal, nothing is
// kept.
Status restore_version(Database& database, std::int64_t prompt_id, std::int64_t number) {
  return in_transaction(database, [&]() -> Status {
    auto version = get_version(database, prompt_id, number);
    if (!version) return version.error();
    return keep_and_change(database, prompt_id, version->title, version->body, {VersionCause::restore, std::nullopt},
                           std::nullopt);
  });
}

Status mark_version(Database& database, std::int64_t prompt_id, std::int64_t number, std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  // The limit applies after trimming: 4096 bytes pass, 4097 are refused.
  if (trimmed.size() > kMaxMarkBytes) {
    return Error{"A version's name holds at most " + std::to_string(kMaxMarkBytes) + " bytes; this one has " +
                 std::to_string(trimmed.size())};
  }
  const Param mark = trimmed.empty() ? Param{nullptr} : Param{trimmed};
  auto marked = database.execute(kMark, {mark, prompt_id, number});
  if (!marked) return marked.error();
  if (marked->rows_affected > 0) return {};
  // No row matched, so get_version is asked to tell a missing prompt from a missing version.
  if (auto found = get_version(database, prompt_id, number); !found) return found.error();
  return {};
}

// Stops at the first failure and opens no transaction, so a caller that wants all or nothing must
// hold one. Rows go to the prompt_id argument; each version's own prompt_id is ignored.
Status insert_versions(Database& database, std::int64_t prompt_id, const std::vector<Version>& versions) {
  for (const Version& version : versions) {
    const Param mark = version.mark ? Param{std::string_view(*version.mark)} : Param{nullptr};
    auto inserted = database.execute(kInsert, {prompt_id, version.number, version.title, version.body,
                                               version.saved_at, version.replaced_at,
                                               version_cause_name(version.cause), mark});
    if (!inserted) return inserted.error();
  }
  return {};
}

}  // namespace corvella::store
