/*
 * Loads prompts with their collection names, tags and versions from the database into one
 * PortableLibrary. read_library sets the statement limits and the transaction, then read runs its
 * queries in an order that matters: collections first, so that a prompt's collection id can become
 * a name, then prompts, whose positions go into an index. The tag and version queries use that
 * index to attach their rows and drop rows of prompts the scope left out. Last come the library's
 * own collection and tag lists.
 */
#include "store/portable/library_snapshot.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace corvella::store::portable {
namespace {

// The callbacks in read fetch columns by number, so a change to a SELECT list here needs the same
// change there.
constexpr std::string_view kPrompts =
    "SELECT id, title, body, created_at, updated_at, collection_id, last_copied_at, deleted_at FROM prompts ORDER BY id";
constexpr std::string_view kLinks =
    "SELECT pt.prompt_id, t.name FROM prompt_tags pt JOIN tags t ON t.id = pt.tag_id ORDER BY pt.prompt_id, t.name";
constexpr std::string_view kCollections = "SELECT id, name, created_at FROM collections ORDER BY id";
constexpr std::string_view kTags = "SELECT name FROM tags ORDER BY name";
constexpr std::string_view kVersions =
    "SELECT prompt_id, number, title, body, saved_at, replaced_at, cause, mark FROM prompt_versions "
    "ORDER BY prompt_id, number DESC";

struct StoredCollection {
  std::string name;
  std::string created_at;
};

// Both tests must pass, so ids and a collection together give their overlap: with ids {3, 5} and
// collection 2, prompt 3 in collection 2 passes and prompt 5 in collection 4 does not. A list that
// is set but empty lets nothing through.
bool in_scope(const Scope& scope, const std::unordered_set<std::int64_t>& ids, std::int64_t id,
              std::optional<std::int64_t> collection_id, bool trashed) {
  if (scope.prompt_ids && !ids.contains(id)) return false;
  // A prompt without a collection holds nullopt, which does not equal a set id. Trash matters only
  // when a collection is asked for.
  if (scope.collection_id && (trashed || collection_id != scope.collection_id)) return false;
  return true;
}

Result<PortableLibrary> read(Database& db, const Scope& scope) {
  // Ordered by id, which is also the order the collections are listed in at the end.
  std::map<std::int64_t, StoredCollection> collections;
  Status read_collections = db.query(kCollections, {}, [&](const Row& row) {
    collections.emplace(row.integer(0), StoredCollection{row.text(1), row.text(2)});
  });
  if (!read_collections) return Error{"cannot read the collections: " + read_collections.error().message};
  // Checked before the prompts are read, so an unknown id is an error and not an empty result; the
  // at() further down relies on it.
  if (scope.collection_id && !collections.contains(*scope.collection_id)) {
    return Error{"there is no collection with id " + std::to_string(*scope.collection_id)};
  }

  const std::unordered_set<std::int64_t> ids =
      scope.prompt_ids ? std::unordered_set<std::int64_t>(scope.prompt_ids->begin(), scope.prompt_ids->end())
                       : std::unordered_set<std::int64_t>{};
  std::unordered_set<std::int64_t> found;
  std::unordered_map<std::int64_t, std::size_t> index;  // prompt id -> position in the library
  PortableLibrary library;
  Status read_prompts = db.query(kPrompts, {}, [&](const Row& row) {
    const std::int64_t id = row.integer(0);
    const std::optional<std::int64_t> collection_id = row.optional_integer(5);
    std::optional<std::string> trashed_at = row.optional_text(7);
    // Noted before the scope test, so a given prompt that exists but is trashed or in another
    // collection is left out quietly, not reported as unknown.
    if (scope.prompt_ids && ids.contains(id)) found.insert(id);
    if (!in_scope(scope, ids, id, collection_id, trashed_at.has_value())) return;
    // Filled by position in PortablePrompt's field order; the collection and the tags start empty
    // and are set later.
    PortablePrompt prompt{row.text(1), row.text(2), row.text(3), row.text(4), row.optional_text(6), std::nullopt,
                          {},          std::move(trashed_at)};
    if (collection_id) {
      const auto collection = collections.find(*collection_id);
      if (collection != collections.end()) prompt.collection = collection->second.name;
    }
    // The size before push_back is the new prompt's position. Positions stay right when the vector
    // grows, where pointers would not.
    index.emplace(id, library.prompts.size());
    library.prompts.push_back(std::move(prompt));
  });
  if (!read_prompts) return Error{"cannot read the prompts: " + read_prompts.error().message};
  if (scope.prompt_ids) {
    for (std::int64_t id : *scope.prompt_ids) {
      if (!found.contains(id)) return Error{"there is no prompt with id " + std::to_string(id)};
    }
  }

  Status read_links = db.query(kLinks, {}, [&](const Row& row) {
    const auto position = index.find(row.integer(0));
    if (position != index.end()) library.prompts[position->second].tags.push_back(row.text(1));
  });
  if (!read_links) return Error{"cannot read the prompts' tags: " + read_links.error().message};
  if (scope.versions) {
    Status read_versions = db.query(kVersions, {}, [&](const Row& row) {
      const auto position = index.find(row.integer(0));
      if (position == index.end()) return;
      library.prompts[position->second].versions.push_back(
          {row.integer(1), row.text(2), row.text(3), row.text(4), row.text(5), row.text(6), row.optional_text(7)});
    });
    if (!read_versions) return Error{"cannot read the prompts' versions: " + read_versions.error().message};
  }

  const bool whole = !scope.collection_id && !scope.prompt_ids;
  // Listed from the tables and not from the prompts, so collections and tags that no prompt uses
  // are kept.
  if (whole) {
    for (auto& [id, collection] : collections) library.collections.push_back({collection.name, collection.created_at});
    Status read_tags = db.query(kTags, {}, [&](const Row& row) { library.tags.push_back(row.text(0)); });
    if (!read_tags) return Error{"cannot read the tags: " + read_tags.error().message};
    return library;
  }

  std::set<std::string> used_tags;
  std::set<std::string> used_collections;
  for (const PortablePrompt& prompt : library.prompts) {
    used_tags.insert(prompt.tags.begin(), prompt.tags.end());
    if (prompt.collection) used_collections.insert(*prompt.collection);
  }
  // The collection asked for is listed even when it has no live prompts.
  if (scope.collection_id) used_collections.insert(collections.at(*scope.collection_id).name);
  for (auto& [id, collection] : collections) {
    // erase returns 1 only the first time a name is met, so a name is listed once, from the lowest
    // id that has it.
    if (used_collections.erase(collection.name) > 0) library.collections.push_back({collection.name, collection.created_at});
  }
  library.tags.assign(used_tags.begin(), used_tags.end());
  return library;
}

}  // namespace

Result<PortableLibrary> read_library(Database& db, const Scope& scope) {
  // Reading a large library rightly outlasts a call's budget: each statement gets its own.
  const StatementLimitScope each_statement(db, StatementLimit{});
  // One read transaction: a writer elsewhere cannot change the library halfway through.
  const bool own_transaction = db.in_autocommit();
  // Inside a caller's open transaction the reads join it, and ending it stays with the caller.
  if (own_transaction) {
    if (Status begun = db.execute_script("BEGIN"); !begun) return Error{"cannot read the library: " + begun.error().message};
  }
  Result<PortableLibrary> library = read(db, scope);
  // Runs after a failed read too, since read hands its errors back as values; nothing was written,
  // so there is nothing to roll back.
  if (own_transaction) (void)db.execute_script("COMMIT");
  return library;
}

}  // namespace corvella::store::portable
