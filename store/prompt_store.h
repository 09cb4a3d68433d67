// Every operation of the pages on prompts, tags and collections.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "store/collection_update.h"
#include "store/database.h"
#include "store/list_query.h"
#include "store/records.h"
#include "store/row_gone.h"
#include "store/search.h"
#include "store/search_cache.h"
#include "store/usage.h"
#include "store/versions.h"

namespace corvella::store {

// Each operation runs its statements one after the other; each statement
// commits on its own, so an operation of several statements is not atomic.
// A read of an unknown id answers none or 0. A change of a prompt or
// collection that is not there changes nothing and fails with
// kPromptGoneMessage or kCollectionGoneMessage, so a writer never takes its
// text for stored; only purge_prompt and delete_collection, whose row is
// gone either way, succeed. Other failures carry SQLite's message unchanged.
class PromptStore {
 public:
  explicit PromptStore(Database& database) : database_(database), cache_(std::make_shared<SearchCache>()) {}

  Database& database() { return database_; }

  // Prompts (prompt_store.cc).

  // Live prompts. With a search that is not blank once trimmed, the prompts
  // it matches (search.h): every word in the title, a tag name, the
  // collection's name or the body, folded for case and accents, fuzzily in
  // all but the body; "%" and "_" keep their LIKE meaning for the plain
  // substring match of the whole text. In relevance order (automatic while
  // searching) the best matches come first; in update order (automatic
  // otherwise) the most recently updated, the higher id first on a tie.
  // With no search, relevance puts the most used first. An empty tag list is
  // no tag filter; with tags, a prompt carrying any one of them matches. A
  // limit keeps the first that many; one below 1 is refused.
  Result<std::vector<Prompt>> list_prompts(std::optional<std::string_view> search,
                                           std::optional<std::int64_t> collection_id,
                                           const std::optional<std::vector<std::int64_t>>& tag_ids,
                                           std::optional<std::int64_t> limit = std::nullopt,
                                           ListOrder order = ListOrder::automatic);
  // The same prompts in the same order, as rows without their bodies. An
  // offset skips that many first, or a cursor (a listed row's update time and
  // id) starts after that row in update order: a page lists the view a window
  // at a time. A negative offset, or one with a cursor, is refused, and so is
  // a cursor in relevance order.
  Result<std::vector<PromptRow>> list_prompt_rows(std::optional<std::string_view> search,
                                                  std::optional<std::int64_t> collection_id,
                                                  const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                  std::optional<std::int64_t> limit = std::nullopt,
                                                  std::optional<std::int64_t> offset = std::nullopt,
                                                  std::optional<ListCursor> after = std::nullopt,
                                                  ListOrder order = ListOrder::automatic);
  // The same lists with what each prompt matched, for highlighting (empty
  // highlights without a search).
  Result<std::vector<Found<Prompt>>> find_prompts(std::optional<std::string_view> search,
                                                  std::optional<std::int64_t> collection_id,
                                                  const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                  std::optional<std::int64_t> limit, ListOrder order);
  Result<std::vector<Found<PromptRow>>> find_prompt_rows(std::optional<std::string_view> search,
                                                         std::optional<std::int64_t> collection_id,
                                                         const std::optional<std::vector<std::int64_t>>& tag_ids,
                                                         ListWindow window, ListOrder order);
  // A paste or copy of the prompt now, and (for a search that is not blank)
  // the prompt as that search's pick: it comes first when the search, or the
  // start of it, is typed again. Kept on this machine; exports leave it out.
  Status record_use(std::int64_t id, UseKind kind, std::string_view search);
  // Forgets the prompt's uses and picks: it ranks as if never used.
  Status reset_ranking(std::int64_t id);
  // Finds trashed prompts too.
  Result<std::optional<Prompt>> get_prompt(std::int64_t id);
  // Title and body are stored exactly as given. Answers the new id.
  Result<std::int64_t> create_prompt(std::string_view title, std::string_view body,
                                     std::optional<std::int64_t> collection_id);
  // A change of title or body keeps the text it replaces as a version once
  // per editing session (versions.h): the editor names its session; without
  // one, every change that alters the text keeps a version.
  Status update_prompt(std::int64_t id, std::string_view title, std::string_view body, CollectionUpdate collection,
                       std::optional<std::string_view> session = std::nullopt);
  Status move_prompt_to_collection(std::int64_t id, std::optional<std::int64_t> collection_id);
  Status trash_prompt(std::int64_t id);
  Status restore_prompt(std::int64_t id);
  // Removes the prompt and its tag links for good; the tags stay.
  Status purge_prompt(std::int64_t id);
  // Most recently trashed first, the higher id first on a tie.
  Result<std::vector<Prompt>> list_trashed_prompts();
  // The same prompts in the same order, as rows without their bodies; limit
  // and offset as for list_prompt_rows.
  Result<std::vector<PromptRow>> list_trashed_prompt_rows(std::optional<std::int64_t> limit = std::nullopt,
                                                          std::optional<std::int64_t> offset = std::nullopt);
  Result<std::int64_t> count_trashed_prompts();
  // Live prompts, in one collection or (none) in all and in none.
  Result<std::int64_t> count_prompts(std::optional<std::int64_t> collection_id);
  // Every count the library's sidebar shows: one pass over the live prompts,
  // the trash count, and the collections in list_collections' order.
  Result<CountSummary> count_summary();
  // Stamps the copy time and records a copy (record_use); the order by last
  // update does not change.
  Status mark_prompt_copied(std::int64_t id);

  // Versions (prompt_store_versions.cc): see versions.h. Purging a prompt
  // purges its versions; trashing keeps them.

  Result<std::vector<Version>> list_versions(std::int64_t prompt_id);
  Result<Version> get_version(std::int64_t prompt_id, std::int64_t number);
  Status restore_version(std::int64_t prompt_id, std::int64_t number);
  Status mark_version(std::int64_t prompt_id, std::int64_t number, std::string_view name);

  // Tags and collections (prompt_store_tags.cc).

  Result<std::vector<Tag>> list_prompt_tags(std::int64_t prompt_id);
  // Tags carried by at least one live prompt, by name.
  Result<std::vector<Tag>> list_tags_in_use();
  // At most 10 tags whose name contains the text (untrimmed; "%" and "_" are wildcards), by name.
  Result<std::vector<Tag>> search_tags(std::string_view text);
  // Trims the name; fails with "Tag name is empty" when nothing is left, and
  // on a name check_name refuses (limits.h).
  Result<std::int64_t> get_or_create_tag(std::string_view name);
  Status add_tag_to_prompt(std::int64_t prompt_id, std::int64_t tag_id);
  Status remove_tag_from_prompt(std::int64_t prompt_id, std::int64_t tag_id);
  // By name, byte for byte, then by id.
  Result<std::vector<Collection>> list_collections();
  // Names are trimmed; a blank one becomes "New collection". A name
  // check_name refuses (limits.h) fails both.
  Result<std::int64_t> create_collection(std::string_view name);
  Status rename_collection(std::int64_t id, std::string_view name);
  // Trashes the collection's live prompts, then deletes it; every prompt that
  // was in it, trashed or not, is left in no collection.
  Status delete_collection(std::int64_t id);

 private:
  template <typename Record>
  Result<std::vector<Found<Record>>> find(ListColumns columns, Record (*from)(const Row&),
                                          std::optional<std::string_view> search,
                                          std::optional<std::int64_t> collection_id,
                                          const std::optional<std::vector<std::int64_t>>& tag_ids, ListWindow window,
                                          ListOrder order);

  Database& database_;
  // Shared by copies of the store, which use the same connection.
  std::shared_ptr<SearchCache> cache_;
};

}  // namespace corvella::store
