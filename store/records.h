// The records the store's operations read and write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace corvella::store {

// One prompt, live or in the trash; whether it is trashed follows from the
// operation that returned it. Time stamps are SQLite's datetime('now') text.
struct Prompt {
  std::int64_t id = 0;
  std::string title;
  std::string body;
  std::string created_at;
  std::string updated_at;
  std::optional<std::int64_t> collection_id;  // none: in no collection
  std::optional<std::string> last_copied_at;  // none: never copied

  bool operator==(const Prompt&) const = default;
};

// A prompt as a list shows it: every field but the body. When the title is
// blank the list shows a line of the body, so the body's head (body_head.h)
// comes along; otherwise head is empty.
struct PromptRow {
  std::int64_t id = 0;
  std::string title;
  std::string head;
  std::string created_at;
  std::string updated_at;
  std::optional<std::int64_t> collection_id;
  std::optional<std::string> last_copied_at;

  bool operator==(const PromptRow&) const = default;
};

// Live prompts in all, in the trash, and in each collection.
struct CountSummary {
  struct InCollection {
    std::int64_t id = 0;
    std::int64_t count = 0;

    bool operator==(const InCollection&) const = default;
  };

  std::int64_t all = 0;
  std::int64_t trash = 0;
  std::vector<InCollection> collections;  // every collection, in list_collections order

  bool operator==(const CountSummary&) const = default;
};

// Tag names are unique and compared byte for byte, so letter case counts.
struct Tag {
  std::int64_t id = 0;
  std::string name;

  bool operator==(const Tag&) const = default;
};

// Collection names need not be unique.
struct Collection {
  std::int64_t id = 0;
  std::string name;
  std::string created_at;

  bool operator==(const Collection&) const = default;
};

}  // namespace corvella::store
