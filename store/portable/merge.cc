/*
 * Copies portable libraries into the SQLite store in one transaction, reusing rows that already
 * match. Merger first loads collection names, tag names and a hash per stored prompt into maps,
 * then walks a library's collections, tags and prompts in that order. The maps grow with each
 * insert, so later entries find rows made by earlier ones without another load. Errors travel up
 * as Status or Result values to merge_libraries, which rolls back. load has to run before library,
 * and inside the transaction, so that the maps agree with the tables being written.
 */
#include "store/portable/merge.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

#include "store/limits.h"
#include "store/trim.h"
#include "store/versions.h"

namespace corvella::store::portable {
namespace {

// Asked once per merge, so rows that bring no time of their own share one stamp, however long the
// import runs.
constexpr std::string_view kNow = "SELECT datetime('now')";
// The order by id makes the oldest win, because emplace ignores a name already in the map: for
// rows 3 "Work" and 9 "Work" it keeps 3.
constexpr std::string_view kCollections = "SELECT id, name FROM collections ORDER BY id";
constexpr std::string_view kTags = "SELECT id, name FROM tags";
constexpr std::string_view kPrompts = "SELECT id, title, body, deleted_at IS NULL FROM prompts";
constexpr std::string_view kInsertCollection = "INSERT INTO collections (name, created_at) VALUES (?, ?)";
constexpr std::string_view kInsertTag = "INSERT INTO tags (name) VALUES (?)";
constexpr std::string_view kInsertPrompt =
    "INSERT INTO prompts (title, body, created_at, updated_at, collection_id, deleted_at, last_copied_at) "
    "VALUES (?, ?, ?, ?, ?, ?, ?)";
// OR IGNORE skips a pair that would break a uniqueness constraint, as when a prompt lists both
// "work" and " work ", which trim to one tag.
constexpr std::string_view kLink = "INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_id) VALUES (?, ?)";

// Compares inside SQLite, so the stored text need not be copied out to confirm a hash.
constexpr std::string_view kSame = "SELECT COUNT(*) FROM prompts WHERE id = ? AND title = ? AND body = ?";

// Prompts are remembered by a hash of title and body, not by copies of the
// whole library's text; a hash that matches is confirmed against the row.
std::size_t hash_of(std::string_view title, std::string_view body) {
  const std::size_t title_hash = std::hash<std::string_view>{}(title);
  // The constant and shifts make the order count: a bare XOR would give title "a" with body "b"
  // the hash of "b" with "a", and 0 whenever the two are equal.
  return title_hash ^ (std::hash<std::string_view>{}(body) + 0x9e3779b97f4a7c15ULL + (title_hash << 6) + (title_hash >> 2));
}

// A stored prompt as the hash index remembers it; `live` lets present skip trashed rows without a
// query.
struct Known {
  std::int64_t id = 0;
  bool live = false;
};

class Merger {
 public:
  explicit Merger(Database& db) : db_(db) {}

  Status load() {
    Result<std::vector<std::vector<Value>>> now = db_.fetch_all(kNow);
    if (!now) return now.error();
    now_ = std::get<std::string>(now->front().front());
    Status read = db_.query(kCollections, {}, [this](const Row& row) { collections_.emplace(row.text(1), row.integer(0)); });
    if (!read) return read;
    read = db_.query(kTags, {}, [this](const Row& row) { tags_.emplace(row.text(1), row.integer(0)); });
    if (!read) return read;
    return db_.query(kPrompts, {}, [this](const Row& row) {
      known_.emplace(hash_of(row.text_view(1), row.text_view(2)), Known{row.integer(0), row.integer(3) != 0});
    });
  }

  // A live prompt matches a live one; a trashed one matches any.
  Result<bool> present(const PortablePrompt& prompt, std::size_t hash) {
    // Different texts can share a hash, so a candidate that fails the row comparison does not end
    // the search.
    const auto [first, last] = known_.equal_range(hash);
    for (auto candidate = first; candidate != last; ++candidate) {
      if (!prompt.trashed_at && !candidate->second.live) continue;
      auto same = db_.fetch_all(kSame, {candidate->second.id, prompt.title, prompt.body});
      if (!same) return same.error();
      if (std::get<std::int64_t>(same->front().front()) != 0) return true;
    }
    return false;
  }

  // Finds or creates a collection. The outer Result carries failure; an empty inner optional means
  // a blank name, hence no collection. Trimming serves only the blank test: lookup and insert use
  // the name as given, so "Work" and " Work" are two names here.
  Result<std::optional<std::int64_t>> collection(const std::string& name, const std::optional<std::string>& created_at) {
    if (trim_white_space(name).empty()) return std::optional<std::int64_t>();
    if (auto found = collections_.find(name); found != collections_.end()) return std::optional(found->second);
    // Only a name about to be created is checked; one the store already holds is accepted as it
    // is.
    if (Status checked = check_name(NameKind::collection, name); !checked) return checked.error();
    Result<Change> inserted = db_.execute(kInsertCollection, {name, created_at.value_or(now_)});
    if (!inserted) return inserted.error();
    collections_.emplace(name, inserted->last_insert_id);
    return std::optional(inserted->last_insert_id);
  }

  // Trimmed as the store trims tag names.
  Result<std::optional<std::int64_t>> tag(std::string_view raw) {
    const std::string name(trim_white_space(raw));
    if (name.empty()) return std::optional<std::int64_t>();
    if (auto found = tags_.find(name); found != tags_.end()) return std::optional(found->second);
    if (Status checked = check_name(NameKind::tag, name); !checked) return checked.error();
    Result<Change> inserted = db_.execute(kInsertTag, {name});
    if (!inserted) return inserted.error();
    tags_.emplace(name, inserted->last_insert_id);
    return std::optional(inserted->last_insert_id);
  }

  // Adds one prompt with its links and versions, or counts it as matched. The prompt row goes in
  // first because links and versions need its new id.
  Status prompt(const PortablePrompt& prompt, MergeCounts& counts) {
    const std::size_t hash = hash_of(prompt.title, prompt.body);
    const bool trashed = prompt.trashed_at.has_value();
    Result<bool> known = present(prompt, hash);
    if (!known) return known.error();
    // A match returns before anything is written: the stored prompt keeps its own collection, tags
    // and times, and the imported ones are not merged into it.
    if (*known) {
      ++counts.matched;
      return {};
    }
    std::optional<std::int64_t> collection_id;
    if (prompt.collection) {
      // No creation time is known here, so a collection named only by a prompt gets the merge's
      // time.
      Result<std::optional<std::int64_t>> found = collection(*prompt.collection, std::nullopt);
      if (!found) return found.error();
      collection_id = *found;
    }
    const std::string& created = prompt.created_at ? *prompt.created_at : now_;
    // Falls back to the creation time before the merge's: a prompt with only created 2024-05-01
    // 12:00:00 is stored as updated at that moment too.
    const std::string& updated = prompt.updated_at ? *prompt.updated_at : created;
    Param trashed_at = nullptr;
    // A value that is set but empty still means trashed, just without a known time, so the merge's
    // time stands in.
    if (trashed) trashed_at = prompt.trashed_at->empty() ? now_ : *prompt.trashed_at;
    Param last_copied = nullptr;
    if (prompt.last_copied_at) last_copied = *prompt.last_copied_at;
    Param collection_param = nullptr;
    if (collection_id) collection_param = *collection_id;
    const Param values[] = {prompt.title, prompt.body, created, updated, collection_param, trashed_at, last_copied};
    Result<Change> inserted = db_.execute(kInsertPrompt, values);
    if (!inserted) return inserted.error();
    for (const std::string& name : prompt.tags) {
      Result<std::optional<std::int64_t>> tag_id = tag(name);
      if (!tag_id) return tag_id.error();
      // A blank tag name has no id and is dropped without failing the prompt.
      if (!*tag_id) continue;
      if (Result<Change> linked = db_.execute(kLink, {inserted->last_insert_id, **tag_id}); !linked) return linked.error();
    }
    if (Status kept = versions(inserted->last_insert_id, prompt); !kept) return kept;
    // Registered only once the prompt, its links and versions are written, so a repeat later in
    // the merge matches this row under the same live or trashed rule.
    known_.emplace(hash, Known{inserted->last_insert_id, !trashed});
    ++counts.added;
    return {};
  }

  // An added prompt keeps its versions as they were; a matched one keeps its own.
  Status versions(std::int64_t prompt_id, const PortablePrompt& prompt) {
    std::vector<Version> kept;
    kept.reserve(prompt.versions.size());
    for (const PortableVersion& version : prompt.versions) {
      // A cause that version_cause_from does not recognise is kept as an import instead of failing
      // the merge.
      kept.push_back({prompt_id, version.number, version.title, version.body, version.saved_at, version.replaced_at,
                      version_cause_from(version.cause).value_or(VersionCause::import), version.mark});
    }
    if (Status inserted = insert_versions(db_, prompt_id, kept); !inserted) {
      // Two versions of one number: SQLite names the constraint, not the prompt.
      return Error{"the versions of the prompt \"" + prompt.title + "\" cannot be kept: " +
                   inserted.error().message};
    }
    return {};
  }

  Status library(const PortableLibrary& library, MergeCounts& counts) {
    // Listed collections come before prompts so that they are created with their own creation
    // time; a prompt naming one first would create it with the merge's.
    for (const PortableCollection& entry : library.collections) {
      if (auto made = collection(entry.name, entry.created_at); !made) return made.error();
    }
    for (const std::string& name : library.tags) {
      if (auto made = tag(name); !made) return made.error();
    }
    for (const PortablePrompt& entry : library.prompts) {
      if (Status merged = prompt(entry, counts); !merged) return merged;
    }
    return {};
  }

 private:
  Database& db_;
  std::string now_;
  std::unordered_map<std::string, std::int64_t> collections_;  // the first (oldest) of a name
  std::unordered_map<std::string, std::int64_t> tags_;
  // A multimap, since colliding texts, or a live and a trashed copy of one prompt, share a key.
  std::unordered_multimap<std::size_t, Known> known_;
};

}  // namespace

Result<MergeCounts> merge_libraries(Database& db, const std::vector<PortableLibrary>& libraries) {
  // SQLite does not nest BEGIN, and a rollback here would also undo the change already under way.
  if (!db.in_autocommit()) return Error{"cannot import while another change to the library is in progress"};
  // A large import rightly outlasts a call's budget: each statement gets its own.
  const StatementLimitScope each_statement(db, StatementLimit{});
  // IMMEDIATE: take the write lock first, so no other writer slips in between reading and writing.
  if (Status begun = db.execute_script("BEGIN IMMEDIATE"); !begun) {
    return Error{"cannot start the import: " + begun.error().message};
  }
  const auto roll_back = [&db](const Error& error) {
    // SQLite ends the transaction itself on some errors, and a ROLLBACK without one would fail, so
    // autocommit is checked first.
    if (!db.in_autocommit()) (void)db.execute_script("ROLLBACK");
    return Error{"the import failed and was undone, so the library is as it was: " + error.message};
  };
  Merger merger(db);
  if (Status loaded = merger.load(); !loaded) return roll_back(loaded.error());
  MergeCounts counts;
  for (const PortableLibrary& library : libraries) {
    if (Status merged = merger.library(library, counts); !merged) return roll_back(merged.error());
  }
  // A failed COMMIT can leave the transaction open, so it takes the same rollback path; the counts
  // are returned only after it succeeds.
  if (Status committed = db.execute_script("COMMIT"); !committed) return roll_back(committed.error());
  return counts;
}

}  // namespace corvella::store::portable
