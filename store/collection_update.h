// What an edit does to a prompt's collection.
#pragma once

#include <cstdint>
#include <optional>

namespace corvella::store {

// Three states, because "leave it" and "take it out of its collection" differ.
class CollectionUpdate {
 public:
  static CollectionUpdate keep() { return CollectionUpdate(true, std::nullopt); }
  static CollectionUpdate none() { return CollectionUpdate(false, std::nullopt); }
  static CollectionUpdate to(std::int64_t collection_id) { return CollectionUpdate(false, collection_id); }

  bool keeps() const { return keep_; }
  // The collection to file the prompt in; none takes it out of any. Meaningless when keeps().
  std::optional<std::int64_t> target() const { return target_; }

  bool operator==(const CollectionUpdate&) const = default;

 private:
  CollectionUpdate(bool keep, std::optional<std::int64_t> target) : keep_(keep), target_(target) {}

  bool keep_;
  std::optional<std::int64_t> target_;
};

}  // namespace corvella::store
