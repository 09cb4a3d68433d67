#include "store/search_cache.h"

#include <sqlite3.h>

#include "store/fold.h"

namespace corvella::store {
namespace {

constexpr std::string_view kLivePrompts =
    "SELECT id, title, updated_at, collection_id FROM prompts WHERE deleted_at IS NULL "
    "ORDER BY updated_at DESC, id DESC";
constexpr std::string_view kLinks = "SELECT prompt_id, tag_id FROM prompt_tags ORDER BY prompt_id";
constexpr std::string_view kTags = "SELECT id, name FROM tags";
constexpr std::string_view kCollections = "SELECT id, name FROM collections";

}  // namespace

// data_version moves with other connections' commits, the change count with this one's.
Result<SearchCache::Stamp> SearchCache::stamp_of(Database& database) {
  Stamp stamp;
  Status read = database.query("PRAGMA data_version", {}, [&stamp](const Row& row) {
    stamp.data_version = row.integer(0);
  });
  if (!read) return read.error();
  stamp.own_changes = sqlite3_total_changes64(database.handle());
  return stamp;
}

bool SearchCache::is_fresh(Database& database) {
  auto now = stamp_of(database);
  return now && stamp_ && *stamp_ == *now;
}

void SearchCache::keep_after_own_write(Database& database) {
  if (!stamp_) return;
  auto now = stamp_of(database);
  if (now) stamp_ = *now;
}

Status SearchCache::refresh(Database& database) {
  auto stamp = stamp_of(database);
  if (!stamp) return stamp.error();
  if (stamp_ && *stamp_ == *stamp) return {};
  stamp_.reset();
  std::vector<CachedPrompt> prompts;
  std::unordered_map<std::int64_t, std::size_t> index;
  Status read = database.query(kLivePrompts, {}, [&](const Row& row) {
    index.emplace(row.integer(0), prompts.size());
    prompts.push_back({row.integer(0), row.text(2), row.optional_integer(3), {}, fold(row.text_view(1))});
  });
  if (!read) return read;
  read = database.query(kLinks, {}, [&](const Row& row) {
    const auto found = index.find(row.integer(0));
    if (found != index.end()) prompts[found->second].tag_ids.push_back(row.integer(1));
  });
  if (!read) return read;
  std::unordered_map<std::int64_t, std::u32string> tags;
  read = database.query(kTags, {}, [&](const Row& row) { tags.emplace(row.integer(0), fold(row.text_view(1))); });
  if (!read) return read;
  std::unordered_map<std::int64_t, std::u32string> collections;
  read = database.query(kCollections, {},
                        [&](const Row& row) { collections.emplace(row.integer(0), fold(row.text_view(1))); });
  if (!read) return read;
  prompts_ = std::move(prompts);
  tag_names_ = std::move(tags);
  collection_names_ = std::move(collections);
  stamp_ = *stamp;
  return {};
}

}  // namespace corvella::store
