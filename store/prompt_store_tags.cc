// The tag and collection operations of PromptStore.
#include <string>

#include "store/limits.h"
#include "store/prompt_store.h"
#include "store/store_queries.h"
#include "store/trim.h"

namespace corvella::store {
namespace {

// Sets no ORDER BY, so callers of list_prompt_tags cannot count on any order. tags_of reads the
// columns by position, so id must come first and name second, here and in the other tag lists.
constexpr std::string_view kPromptTags =
    "SELECT t.id, t.name FROM tags t\n"
    "INNER JOIN prompt_tags pt ON pt.tag_id = t.id\n"
    "WHERE pt.prompt_id = ?";
// The joins yield one row per link, so without DISTINCT a tag on three live prompts would be
// listed three times. A tag whose prompts are all in the trash drops out.
constexpr std::string_view kTagsInUse =
    "SELECT DISTINCT t.id, t.name FROM tags t\n"
    "INNER JOIN prompt_tags pt ON pt.tag_id = t.id\n"
    "INNER JOIN prompts p ON p.id = pt.prompt_id\n"
    "WHERE p.deleted_at IS NULL\n"
    "ORDER BY t.name";
// LIKE folds ASCII letter case by default, so "work" also finds "Work", whereas the lookup by
// exact name keeps the two apart.
constexpr std::string_view kSearchTags = "SELECT id, name FROM tags WHERE name LIKE ? ORDER BY name LIMIT 10";
constexpr std::string_view kTagByName = "SELECT id FROM tags WHERE name = ?";
constexpr std::string_view kInsertTag = "INSERT INTO tags (name) VALUES (?)";
// OR IGNORE passes over a link that already exists, but SQLite does not apply it to foreign key
// failures.
constexpr std::string_view kLink = "INSERT OR IGNORE INTO prompt_tags (prompt_id, tag_id) VALUES (?, ?)";
constexpr std::string_view kUnlink = "DELETE FROM prompt_tags WHERE prompt_id = ? AND tag_id = ?";
constexpr std::string_view kListCollections = "SELECT id, name, created_at FROM collections ORDER BY name, id";
constexpr std::string_view kInsertCollection = "INSERT INTO collections (name) VALUES (?)";
constexpr std::string_view kRenameCollection = "UPDATE collections SET name = ? WHERE id = ?";
// The deleted_at test leaves prompts trashed earlier with their own trash time, which keeps their
// place in the trash list.
constexpr std::string_view kTrashCollectionPrompts =
    "UPDATE prompts SET deleted_at = datetime('now'), updated_at = datetime('now') "
    "WHERE collection_id = ? AND deleted_at IS NULL";
constexpr std::string_view kDeleteCollection = "DELETE FROM collections WHERE id = ?";

constexpr std::string_view kEmptyTagName = "Tag name is empty";
constexpr std::string_view kDefaultCollectionName = "New collection";

// Collects the rows of a query that selects a tag's id and name. If the query fails, the tags
// gathered so far are dropped and only the error is returned.
Result<std::vector<Tag>> tags_of(Database& database, std::string_view sql, std::initializer_list<Param> params) {
  std::vector<Tag> tags;
  Status status = database.query(sql, params, [&tags](const Row& row) {
    tags.push_back(Tag{row.integer(0), row.text(1)});
  });
  if (!status) return status.error();
  return tags;
}

// The name to store: "  Work " gives "Work", and "   " gives the default name. The result can
// point into the caller's text, so it must not outlive it.
std::string_view collection_name(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  return trimmed.empty() ? kDefaultCollectionName : trimmed;
}

}  // namespace

Result<std::vector<Tag>> PromptStore::list_prompt_tags(std::int64_t prompt_id) {
  return tags_of(database_, kPromptTags, {prompt_id});
}

Result<std::vector<Tag>> PromptStore::list_tags_in_use() { return tags_of(database_, kTagsInUse, {}); }

Result<std::vector<Tag>> PromptStore::search_tags(std::string_view text) {
  std::string pattern;
  // Room for the text and the two percent signs: "ab" becomes "%ab%". Empty text gives "%%", which
  // matches every name, so the first 10 tags by name come back.
  pattern.reserve(text.size() + 2);
  pattern.append("%").append(text).append("%");
  return tags_of(database_, kSearchTags, {std::string_view(pattern)});
}

Result<std::int64_t> PromptStore::get_or_create_tag(std::string_view name) {
  const std::string_view trimmed = trim_white_space(name);
  if (trimmed.empty()) return Error{std::string(kEmptyTagName)};
  if (Status checked = check_name(NameKind::tag, trimmed); !checked) return checked.error();
  // Two layers to unpack: the outer one says whether the lookup ran, the inner one whether a tag
  // has that name. A tag that is found is returned without any write.
  auto existing = first_integer_if_any(database_, kTagByName, {trimmed});
  if (!existing) return existing.error();
  if (*existing) return **existing;
  if (Status inserted = run_statement(database_, kInsertTag, {trimmed}); !inserted) return inserted.error();
  // The insert reports only success or failure here, so the new id is read back by the same
  // trimmed name that was stored.
  return first_integer(database_, kTagByName, {trimmed});
}

Status PromptStore::add_tag_to_prompt(std::int64_t prompt_id, std::int64_t tag_id) {
  // The link's foreign key would refuse a missing prompt with SQLite's bare
  // constraint message; a link already there is no change and no failure.
  if (Status there = prompt_present(database_, prompt_id); !there) return there;
  return run_statement(database_, kLink, {prompt_id, tag_id});
}

Status PromptStore::remove_tag_from_prompt(std::int64_t prompt_id, std::int64_t tag_id) {
  // Deleting no row can mean that the prompt never carried the tag, which succeeds, or that the
  // prompt is gone, which fails; prompt_changed tells the two apart.
  return prompt_changed(database_, database_.execute(kUnlink, {prompt_id, tag_id}), prompt_id);
}

Result<std::vector<Collection>> PromptStore::list_collections() {
  std::vector<Collection> collections;
  Status status = database_.query(kListCollections, {}, [&collections](const Row& row) {
    collections.push_back(Collection{row.integer(0), row.text(1), row.text(2)});
  });
  if (!status) return status.error();
  return collections;
}

Result<std::int64_t> PromptStore::create_collection(std::string_view name) {
  const std::string_view kept = collection_name(name);
  // Checks the name after trimming and the default, so the text that is checked is exactly the
  // text that is stored.
  if (Status checked = check_name(NameKind::collection, kept); !checked) return checked.error();
  auto inserted = database_.execute(kInsertCollection, {kept});
  if (!inserted) return inserted.error();
  // From this connection's insert: a query for the newest id could see another writer's row.
  return inserted->last_insert_id;
}

Status PromptStore::rename_collection(std::int64_t id, std::string_view name) {
  const std::string_view kept = collection_name(name);
  if (Status checked = check_name(NameKind::collection, kept); !checked) return checked;
  // Renaming a collection to the name it already has still matches its row and succeeds; only an
  // id that matches nothing leads to the gone message.
  return collection_changed(database_, database_.execute(kRenameCollection, {kept, id}), id);
}

// A collection already gone is what was asked for.
Status PromptStore::delete_collection(std::int64_t id) {
  // Must run before the delete, because it finds the prompts by their collection_id, which they
  // lose with the collection. If the delete then fails, the prompts stay trashed and the
  // collection remains; a second call trashes nothing more and only repeats the delete.
  if (Status trashed = run_statement(database_, kTrashCollectionPrompts, {id}); !trashed) return trashed;
  return run_statement(database_, kDeleteCollection, {id});
}

}  // namespace corvella::store
