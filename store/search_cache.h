// The live prompts' folded titles, tags and collections, kept in memory so a
// keystroke's search scores every title without reading the table again.
// After this connection's own writes only the prompts they touched are read
// again; another connection's writes have it read everything.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/result.h"
#include "store/database.h"

namespace corvella::store {

struct CachedPrompt {
  std::int64_t id = 0;
  std::string updated_at;
  std::optional<std::int64_t> collection_id;
  std::vector<std::int64_t> tag_ids;
  std::u32string title;  // folded
  std::uint64_t title_bits = 0;  // character_bits of the folded title
};

class SearchCache {
 public:
  // Reads the library again when anything was written since the last read,
  // by this connection or another one.
  Status refresh(Database& database);
  // Whether nothing was written since the last read.
  bool is_fresh(Database& database);
  // After a write of this connection's, fresh before it, to what the cache
  // does not hold (the usage tables, the copy time): it stays as it is.
  void keep_after_own_write(Database& database);

  // Live prompts, most recently updated first, the higher id first on a tie.
  const std::vector<CachedPrompt>& prompts() const { return prompts_; }
  const std::unordered_map<std::int64_t, std::u32string>& tag_names() const { return tag_names_; }
  const std::unordered_map<std::int64_t, std::u32string>& collection_names() const { return collection_names_; }

 private:
  struct Stamp {
    std::int64_t data_version = -1;
    std::int64_t own_changes = -1;
    bool operator==(const Stamp&) const = default;
  };
  static Result<Stamp> stamp_of(Database& database);
  Status read_all(Database& database);
  // Reads again what this connection's writes since the last read touched;
  // false when that cannot be known or is too much, and all must be read.
  Result<bool> read_own_changes(Database& database);
  Status read_names(Database& database);
  void place(CachedPrompt prompt);

  std::optional<Stamp> stamp_;
  std::int64_t changes_seen_ = 0;  // the last change read from the connection's change list
  std::vector<CachedPrompt> prompts_;
  std::unordered_map<std::int64_t, std::u32string> tag_names_;
  std::unordered_map<std::int64_t, std::u32string> collection_names_;
};

}  // namespace corvella::store
