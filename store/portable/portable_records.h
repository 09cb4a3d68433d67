// A library as the portable formats carry it: by names, not by ids.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace corvella::store::portable {

// An earlier title and body of a prompt (store/versions.h), as the JSON
// document carries it; Markdown files carry only the text now.
struct PortableVersion {
  std::int64_t number = 0;
  std::string title;
  std::string body;
  std::string saved_at;
  std::string replaced_at;
  std::string cause;  // "typing", "restore", "import" or "sync"
  std::optional<std::string> mark;

  bool operator==(const PortableVersion&) const = default;
};

// Time stamps are the store's text, "YYYY-MM-DD HH:MM:SS" in UTC; none means
// "now" on import.
struct PortablePrompt {
  std::string title;
  std::string body;
  std::optional<std::string> created_at;
  std::optional<std::string> updated_at;
  std::optional<std::string> last_copied_at;
  std::optional<std::string> collection;  // a collection's name; none: in no collection
  std::vector<std::string> tags;          // names
  std::optional<std::string> trashed_at;  // set: in the trash since then
  std::vector<PortableVersion> versions;  // newest first

  bool operator==(const PortablePrompt&) const = default;
};

struct PortableCollection {
  std::string name;
  std::optional<std::string> created_at;

  bool operator==(const PortableCollection&) const = default;
};

// Collections and tags are listed on their own too, so empty ones travel.
// Prompts are a deque: a library of many small prompts is read one by one,
// and a vector's doubling would hold up to twice their room at once.
struct PortableLibrary {
  std::vector<PortableCollection> collections;
  std::vector<std::string> tags;
  std::deque<PortablePrompt> prompts;
};

}  // namespace corvella::store::portable
