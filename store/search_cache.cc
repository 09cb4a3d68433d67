/*
 * Keeps the live prompts and the tag and collection names in memory, and updates them with as
 * little reading as the database's state allows. refresh compares a stamp of the database with the
 * one from the last read: an equal stamp ends the work, a moved change count alone leads to the
 * connection's own change list, and anything else leads to a full read. Temporary triggers fill
 * that list, and changes_seen_ marks how far the cache has read it. stamp_ is empty while the
 * contents may be half updated, so a failed partial read is followed by a full one.
 */
#include "store/search_cache.h"

#include <sqlite3.h>

#include <algorithm>
#include <unordered_set>

#include <nlohmann/json.hpp>

#include "store/fold.h"
#include "store/matcher.h"

namespace corvella::store {
namespace {

// The order must agree with by_update, because place later inserts by binary search into the list
// this query fills. cached_prompt reads the columns by position.
constexpr std::string_view kLivePrompts =
    "SELECT id, title, updated_at, collection_id FROM prompts WHERE deleted_at IS NULL "
    "ORDER BY updated_at DESC, id DESC";
constexpr std::string_view kLinks = "SELECT prompt_id, tag_id FROM prompt_tags ORDER BY prompt_id";
constexpr std::string_view kTags = "SELECT id, name FROM tags";
constexpr std::string_view kCollections = "SELECT id, name FROM collections";

// What this connection changes in what the cache holds, listed by temporary
// triggers: they live in this connection only, never in the library file.
// A prompt's id; NULL when a tag or collection name changed; -1 when one
// was deleted (its links and prompts change with it).
constexpr std::string_view kTrackChanges =
    "CREATE TEMP TABLE IF NOT EXISTS search_cache_changes (seq INTEGER PRIMARY KEY, prompt_id INTEGER);\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_prompt_added AFTER INSERT ON prompts BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (new.id);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_prompt_changed\n"
    "  AFTER UPDATE OF id, title, updated_at, collection_id, deleted_at ON prompts BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (old.id), (new.id);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_prompt_gone AFTER DELETE ON prompts BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (old.id);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_link_added AFTER INSERT ON prompt_tags BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (new.prompt_id);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_link_changed AFTER UPDATE ON prompt_tags BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (old.prompt_id), (new.prompt_id);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_link_gone AFTER DELETE ON prompt_tags BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (old.prompt_id);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_tag_added AFTER INSERT ON tags BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (NULL);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_tag_changed AFTER UPDATE ON tags BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (NULL);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_tag_gone AFTER DELETE ON tags BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (-1);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_collection_added AFTER INSERT ON collections BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (NULL);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_collection_changed AFTER UPDATE ON collections BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (NULL);\n"
    "END;\n"
    "CREATE TEMP TRIGGER IF NOT EXISTS search_cache_collection_gone AFTER DELETE ON collections BEGIN\n"
    "  INSERT INTO search_cache_changes(prompt_id) VALUES (-1);\n"
    "END;";
// All of them must still be there (a dropped table drops its triggers) for the list to be whole.
constexpr std::int64_t kTrackingTriggers = 12;
// The underscores are escaped because a bare one in LIKE matches any character. The type test
// leaves out the search_cache_changes table, whose name fits the pattern too.
constexpr std::string_view kTrackingInPlace =
    "SELECT count(*) FROM sqlite_temp_master WHERE type = 'trigger' AND name LIKE 'search\\_cache\\_%' ESCAPE '\\'";
// An empty list gives 0, the value changes_seen_ starts from.
constexpr std::string_view kLastChange = "SELECT coalesce(max(seq), 0) FROM search_cache_changes";
constexpr std::string_view kFirstChange = "SELECT min(seq) FROM search_cache_changes";
constexpr std::string_view kChangesAfter =
    "SELECT seq, prompt_id FROM search_cache_changes WHERE seq > ? ORDER BY seq";
// Kept short: a cache that has not read the pruned ones reads everything.
constexpr std::string_view kPruneChanges = "DELETE FROM search_cache_changes WHERE seq <= ?";
constexpr std::int64_t kChangesKept = 4096;
// The ids come as one JSON array, so a single bound parameter carries a list of any length. CROSS
// JOIN makes SQLite keep this join order: it walks the ids and looks each one up in prompts.
constexpr std::string_view kPromptsOf =
    "SELECT p.id, p.title, p.updated_at, p.collection_id FROM json_each(?) j CROSS JOIN prompts p ON p.id = j.value "
    "WHERE p.deleted_at IS NULL";
constexpr std::string_view kLinksOf =
    "SELECT t.prompt_id, t.tag_id FROM json_each(?) j CROSS JOIN prompt_tags t ON t.prompt_id = j.value";
// Past this many changed prompts, reading all of them again is as quick.
constexpr std::size_t kChangedPromptsLimit = 2000;

// Serves both kLivePrompts and kPromptsOf, which must keep the same column order. The tag ids
// start empty and are filled from the link query afterwards.
CachedPrompt cached_prompt(const Row& row) {
  CachedPrompt prompt{row.integer(0), row.text(2), row.optional_integer(3), {}, fold(row.text_view(1))};
  prompt.title_bits = character_bits(prompt.title);
  return prompt;
}

// updated_at is compared as text. Of two prompts with the same updated_at and the ids 7 and 4, 7
// comes first.
bool by_update(const CachedPrompt& a, const CachedPrompt& b) {
  if (a.updated_at != b.updated_at) return a.updated_at > b.updated_at;
  return a.id > b.id;
}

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
  // A stamp that cannot be read counts as not fresh, and so does a cache that holds no complete
  // read.
  auto now = stamp_of(database);
  return now && stamp_ && *stamp_ == *now;
}

void SearchCache::keep_after_own_write(Database& database) {
  // A cache without a stamp must not gain one here, or refresh would take its contents for
  // complete.
  if (!stamp_) return;
  auto now = stamp_of(database);
  // changes_seen_ stays where it is, so rows the triggers did list are still met by the next
  // partial read. If the stamp cannot be read, the old one stays and the next refresh sees a
  // difference.
  if (now) stamp_ = *now;
}

Status SearchCache::refresh(Database& database) {
  auto stamp = stamp_of(database);
  if (!stamp) return stamp.error();
  if (stamp_ && *stamp_ == *stamp) return {};
  // Only this connection's count moved, so its change list can tell what to read. From a stamp of
  // {5, 100}, {5, 103} comes here while {6, 103} reads everything.
  if (stamp_ && stamp_->data_version == stamp->data_version) {
    // Emptied first because read_own_changes edits the contents in place: if it fails midway, the
    // next refresh finds no stamp and reads everything.
    stamp_.reset();
    auto partly = read_own_changes(database);
    if (!partly) return partly.error();
    if (*partly) {
      // The data version read before: another connection's commit since then is read next time.
      stamp_ = Stamp{stamp->data_version, sqlite3_total_changes64(database.handle())};
      return {};
    }
  }
  stamp_.reset();
  return read_all(database);
}

Status SearchCache::read_all(Database& database) {
  // The triggers come before the reads below, so that a later write of this connection's is listed
  // with a seq above last_change. On a connection that has them already, IF NOT EXISTS makes this
  // do nothing.
  if (Status tracked = database.execute_script(kTrackChanges); !tracked) return tracked;
  std::int64_t last_change = 0;
  if (Status read = database.query(kLastChange, {}, [&](const Row& row) { last_change = row.integer(0); }); !read) {
    return read;
  }
  // Taken before the data is read: if another connection commits in between, the stored stamp is
  // the older one and the next refresh notices. A stamp taken afterwards would hide that commit.
  auto stamp = stamp_of(database);
  if (!stamp) return stamp.error();
  std::vector<CachedPrompt> prompts;
  std::unordered_map<std::int64_t, std::size_t> index;
  Status read = database.query(kLivePrompts, {}, [&](const Row& row) {
    index.emplace(row.integer(0), prompts.size());
    prompts.push_back(cached_prompt(row));
  });
  if (!read) return read;
  read = database.query(kLinks, {}, [&](const Row& row) {
    const auto found = index.find(row.integer(0));
    // kLinks covers trashed prompts as well; their ids are not in the index and are skipped.
    if (found != index.end()) prompts[found->second].tag_ids.push_back(row.integer(1));
  });
  if (!read) return read;
  if (read = read_names(database); !read) return read;
  // Everything was collected in locals until here, so a failed query leaves the previous contents
  // whole.
  prompts_ = std::move(prompts);
  changes_seen_ = last_change;
  stamp_ = *stamp;
  return {};
}

// A listed name change does not say which table it was in, so both are read. The members are
// replaced only once both reads have succeeded.
Status SearchCache::read_names(Database& database) {
  std::unordered_map<std::int64_t, std::u32string> tags;
  Status read =
      database.query(kTags, {}, [&](const Row& row) { tags.emplace(row.integer(0), fold(row.text_view(1))); });
  if (!read) return read;
  std::unordered_map<std::int64_t, std::u32string> collections;
  read = database.query(kCollections, {},
                        [&](const Row& row) { collections.emplace(row.integer(0), fold(row.text_view(1))); });
  if (!read) return read;
  tag_names_ = std::move(tags);
  collection_names_ = std::move(collections);
  return {};
}

Result<bool> SearchCache::read_own_changes(Database& database) {
  std::int64_t triggers = 0;
  if (Status read = database.query(kTrackingInPlace, {}, [&](const Row& row) { triggers = row.integer(0); }); !read) {
    return read.error();
  }
  if (triggers != kTrackingTriggers) return false;
  // Stays empty when the list has no rows. With changes_seen_ at 100, a first row of 101 leaves no
  // gap, while 105 means that 101 to 104 are gone.
  std::optional<std::int64_t> first;
  if (Status read = database.query(kFirstChange, {}, [&](const Row& row) { first = row.optional_integer(0); });
      !read) {
    return read.error();
  }
  // Changes this cache has not read were pruned: they cannot be known.
  if (first && *first > changes_seen_ + 1) return false;

  // A set, because an update that keeps a prompt's id lists that id twice, as old and as new.
  std::unordered_set<std::int64_t> changed;
  bool names = false;
  bool everything = false;
  std::int64_t last = changes_seen_;
  Status read = database.query(kChangesAfter, {changes_seen_}, [&](const Row& row) {
    last = row.integer(0);
    const std::optional<std::int64_t> id = row.optional_integer(1);
    if (!id) names = true;
    else if (*id < 0) everything = true;
    else changed.insert(*id);
  });
  if (!read) return read.error();
  // Nothing has been altered yet, so refresh can turn to read_all. When only unlisted tables were
  // written, nothing was collected and the rest falls through to true.
  if (everything || changed.size() > kChangedPromptsLimit) return false;

  if (!changed.empty()) {
    nlohmann::json ids = nlohmann::json::array();
    for (const std::int64_t id : changed) ids.push_back(id);
    const std::string list = ids.dump();
    std::vector<CachedPrompt> fresh;
    std::unordered_map<std::int64_t, std::size_t> index;
    read = database.query(kPromptsOf, {std::string_view(list)}, [&](const Row& row) {
      index.emplace(row.integer(0), fresh.size());
      fresh.push_back(cached_prompt(row));
    });
    if (!read) return read.error();
    read = database.query(kLinksOf, {std::string_view(list)}, [&](const Row& row) {
      const auto found = index.find(row.integer(0));
      if (found != index.end()) fresh[found->second].tag_ids.push_back(row.integer(1));
    });
    if (!read) return read.error();
    // Every listed prompt goes out, and only the live ones are in fresh to come back; a trashed or
    // deleted one thus disappears. Old copies must go before place runs, or a prompt would be
    // there twice.
    std::erase_if(prompts_, [&](const CachedPrompt& prompt) { return changed.contains(prompt.id); });
    for (CachedPrompt& prompt : fresh) place(std::move(prompt));
  }
  if (names) {
    if (read = read_names(database); !read) return read.error();
  }
  changes_seen_ = last;
  // With last at 5000 the rows up to 904 go and 4096 stay. The newest must stay, because SQLite
  // numbers the next row from the largest seq present.
  if (last > kChangesKept) {
    if (auto pruned = database.execute(kPruneChanges, {last - kChangesKept}); !pruned) return pruned.error();
  }
  return true;
}

// Where the update order puts it: most recently updated first, the higher id first on a tie.
void SearchCache::place(CachedPrompt prompt) {
  // Relies on prompts_ being sorted by by_update already.
  const auto at = std::ranges::upper_bound(prompts_, prompt, by_update);
  prompts_.insert(at, std::move(prompt));
}

}  // namespace corvella::store
