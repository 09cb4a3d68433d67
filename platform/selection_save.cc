/*
 * Chooses which forms of a selection are read and kept, text ahead of the rest. The advertised
 * names are filtered and ordered first; the saver is then fed form by form and, once the total
 * passes the cap, holds and accepts text alone.
 */
#include "platform/selection_save.h"

#include <algorithm>
#include <array>

namespace corvella::platform {

namespace {

constexpr std::array<std::string_view, 10> kProtocolTargets = {
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INSERT_SELECTION", "INSERT_PROPERTY",
    "CLIENT_WINDOW", "LENGTH", "_GTK_SELECTION_MULTIPLE"};

}  // namespace

bool is_text_target(std::string_view target) {
  return target == "UTF8_STRING" || target == "STRING" || target == "TEXT" || target == "COMPOUND_TEXT" ||
         target == "text/plain" || target.starts_with("text/plain;");
}

std::vector<std::string> targets_to_save(const std::vector<std::string>& advertised) {
  std::vector<std::string> text, other;
  for (const auto& target : advertised) {
    if (target.empty()) continue;
    if (std::find(kProtocolTargets.begin(), kProtocolTargets.end(), target) != kProtocolTargets.end()) continue;
    auto& list = is_text_target(target) ? text : other;
    if (std::find(list.begin(), list.end(), target) == list.end()) list.push_back(target);
  }
  text.insert(text.end(), other.begin(), other.end());
  return text;
}

bool SelectionSaver::wants(std::string_view target) const {
  return !saved_.over_cap || is_text_target(target);
}

// With a cap of 100, a 60-byte text and then a 50-byte image make 110: the image goes and the
// total is counted again as 60. From then on text is added with no check, so text alone may exceed
// the cap.
void SelectionSaver::add(SelectionForm form) {
  if (!wants(form.target)) return;
  total_ += form.bytes.size();
  saved_.forms.push_back(std::move(form));
  if (total_ <= cap_ || saved_.over_cap) return;
  saved_.over_cap = true;
  std::erase_if(saved_.forms, [](const SelectionForm& kept) { return !is_text_target(kept.target); });
  total_ = 0;
  for (const auto& kept : saved_.forms) total_ += kept.bytes.size();
}

}  // namespace corvella::platform
