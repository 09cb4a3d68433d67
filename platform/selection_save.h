// Which forms of a selection are worth saving before a paste, and the size
// cap on them: shared by every backend, so the policy is tested once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace corvella::platform {

// The text forms the toolkits and terminals offer and read.
bool is_text_target(std::string_view target);

// The advertised targets worth reading, text ones first, each once; the
// protocol's own (TARGETS, MULTIPLE, TIMESTAMP, SAVE_TARGETS, DELETE, ...)
// are left out, since the owner of the restored content answers them itself.
std::vector<std::string> targets_to_save(const std::vector<std::string>& advertised);

// Gathers the forms as they are read, keeping the total under the cap: the
// first form that takes it over drops every form that is not text.
class SelectionSaver {
 public:
  explicit SelectionSaver(std::size_t cap) : cap_(cap) { saved_.owned = true; }
  // Whether the target is still worth asking for (text always is).
  bool wants(std::string_view target) const;
  void add(SelectionForm form);
  void unread(std::string target) { saved_.unread.push_back(std::move(target)); }
  SavedSelection take() { return std::move(saved_); }

 private:
  std::size_t cap_;
  std::size_t total_ = 0;
  SavedSelection saved_;
};

}  // namespace corvella::platform
